// The sound of a hand-stepped clip against its picture, with the tick's
// instant and position handed in: a real reader decodes a toned clip into a
// counting pipeline while the test steps the clock frame by frame.
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "metal_engine/video/audio_clock.hpp"
#include "platform/av/test_clips.hpp"

namespace {

using namespace metal_engine::video;
using namespace std::chrono_literals;

class CountingPipeline final : public platform::audio::AudioPipelinePort {
public:
    void publish_audio_samples(float, std::uint32_t rate, std::uint32_t channels, std::span<const float> samples) override {
        add(rate, channels, samples.size());
    }
    void publish_audio_samples_for_source(float, std::uint32_t rate, std::uint32_t channels,
                                          std::span<const float> samples, std::string_view) override {
        add(rate, channels, samples.size());
    }
    bool has_screen_route_for_source(std::string_view) const override { return false; }
    bool is_timeline_export_audio_mode() const override { return false; }
    bool has_record_audio_sink() const override { return false; }
    bool pipeline_audio_monitor_active() const override { return false; }

    double published_secs() const { return published_ns_ / 1e9; }

private:
    void add(std::uint32_t rate, std::uint32_t channels, std::size_t samples) {
        if (rate == 0 || channels == 0) return;
        published_ns_ += 1e9 * static_cast<double>(samples / channels) / rate;
    }
    double published_ns_ = 0.0;
};

class QuietPlayer final : public PlayerPort {
public:
    void set_muted(bool value) override { muted = value; }
    void set_volume(float) override {}
    void set_rate(float) override {}
    void pause() override {}
    float rate() const override { return 0.0f; }
    void seek_exact(double) override {}
    std::optional<VideoFrame> copy_frame_at(double) override { return std::nullopt; }
    bool muted = false;
};

std::filesystem::path toned_prores(int fps) {
    return test_clips::make("prores_proxy_10s_" + std::to_string(fps) + "fps_tone.mov",
                            {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s16le", "-ac",
                             "2"},
                            true, "48000", true, fps, 10);
}

// A hand-stepped ProRes clip playing forward at normal speed.
struct SteppedClip {
    explicit SteppedClip(double fps) {
        loop.fps = fps;
        loop.duration = 10.0;
        loop.is_prores = true;
        loop.has_audio_track = true;
        loop.manual_forward_policy = true;
        loop.playing = true;
        AudioClockSetup setup;
        setup.path = toned_prores(static_cast<int>(fps));
        setup.duration = 10.0;
        setup.fps = fps;
        setup.has_audio_track = true;
        setup.manual_step_audio = true;
        setup.fallback_reader_wanted = true;
        setup.routing_started_at = start - 2s;
        setup.source_key = "video:test";
        clock = std::make_unique<AudioClock>(std::move(setup), pipeline);
    }
    // One tick at `position`, `elapsed_secs` of the clock after the start.
    void tick(double position, double elapsed_secs) {
        AudioClockTick tick;
        tick.now = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(elapsed_secs));
        tick.position = position;
        clock->run(tick, loop, player);
    }

    const MonotonicInstant start = std::chrono::steady_clock::now();
    DecoderLoopState loop;
    CountingPipeline pipeline;
    QuietPlayer player;
    std::unique_ptr<AudioClock> clock;
};

TEST(AudioClock, SoundOfAHandSteppedClipStaysWithinAFrameOfThePictureOverTenSeconds) {
    constexpr double fps = 30.0;
    SteppedClip clip(fps);
    // The reader runs a fixed 90 ms ahead of the picture, so a sink has it in time.
    constexpr double lead = 0.090;
    double worst = 0.0;
    std::uint64_t restarts_settled = 0;
    for (int frame = 0; frame < 300; ++frame) {
        const double position = frame / fps;
        clip.tick(position, position);
        ASSERT_TRUE(clip.loop.fallback_audio_reader) << "no reader at frame " << frame;
        // The lead builds up over the first ticks (a pump reads a few blocks).
        if (frame < 5) continue;
        if (frame == 5) restarts_settled = clip.clock->restart_count();
        // Steady steps never restart the reader (until it reaches the clip's end).
        if (frame <= 290) {
            ASSERT_EQ(clip.clock->restart_count(), restarts_settled) << "frame " << frame;
        }
        const double offset = clip.pipeline.published_secs() - lead - position;
        worst = std::max(worst, std::fabs(offset));
        ASSERT_LE(std::fabs(offset), 1.0 / fps) << "frame " << frame;
    }
    EXPECT_GT(clip.pipeline.published_secs(), 9.9);
    // The sink plays the reader's sound, so the player's own is muted.
    EXPECT_TRUE(clip.player.muted);
    EXPECT_TRUE(clip.loop.manual_audio_active);
    std::cout << "worst offset " << worst << " s\n";
}

// A jump of the picture's clock restarts the reader there; a move within the
// tolerance, backwards or forwards, does not. The tolerances follow the rate.
TEST(AudioClock, JumpsBeyondTheToleranceRestartTheReaderAtTheNewPosition) {
    struct Case {
        double fps;
        double backward;
        double forward;
    };
    const Case cases[] = {{30.0, 0.05, 1.0 / 3.0}, {10.0, 0.12, 1.0}, {240.0, 0.025, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("fps " + std::to_string(c.fps));
        const AudioJumpTolerances tolerances = audio_jump_tolerances(c.fps);
        EXPECT_NEAR(tolerances.backward_secs, c.backward, 1e-9);
        EXPECT_NEAR(tolerances.forward_secs, c.forward, 1e-9);

        // The clip's own frame rate, so the test steps as its picture would.
        SteppedClip clip(c.fps == 240.0 ? 30.0 : c.fps);
        clip.loop.fps = c.fps;
        clip.clock = nullptr;
        AudioClockSetup setup;
        setup.path = toned_prores(c.fps == 240.0 ? 30 : static_cast<int>(c.fps));
        setup.duration = 10.0;
        setup.fps = c.fps;
        setup.has_audio_track = true;
        setup.manual_step_audio = true;
        setup.fallback_reader_wanted = true;
        setup.routing_started_at = clip.start - 2s;
        setup.source_key = "video:test";
        clip.clock = std::make_unique<AudioClock>(std::move(setup), clip.pipeline);

        double clock = 0.0;
        double position = 4.0;
        const auto step = [&](double to) {
            clock += 0.5;  // well past the restart cool-down between the moves below
            position = to;
            clip.tick(position, clock);
        };
        step(4.0);
        ASSERT_TRUE(clip.loop.fallback_audio_reader);
        const std::uint64_t base = clip.clock->restart_count();
        struct Move {
            double by;
            bool restarts;
        };
        const Move moves[] = {{-(c.backward - 0.005), false},
                              {-(c.backward + 0.005), true},
                              {c.forward - 0.005, false},
                              {c.forward + 0.005, true}};
        std::uint64_t expected = base;
        for (const Move& move : moves) {
            SCOPED_TRACE("move by " + std::to_string(move.by));
            step(position + move.by);
            if (move.restarts) ++expected;
            EXPECT_EQ(clip.clock->restart_count(), expected);
            if (move.restarts) {
                // The reader starts over at the clock and reads on towards the lead ahead of it.
                const double reader_secs = static_cast<double>(clip.loop.fallback_audio_reader->position()) /
                                           (clip.loop.fallback_audio_reader->sample_rate() *
                                            clip.loop.fallback_audio_reader->channels());
                EXPECT_GE(reader_secs, position);
                EXPECT_LE(reader_secs, position + 0.090 + 0.03);
            }
        }
    }
}

}  // namespace
