// The playback loop through the clip handle, with clips made by ffmpeg:
// real-time play, the end-of-range modes, seeks, reverse, sound against
// picture, and recovery from injected player faults.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "metal_engine/video/video_decoder.hpp"
#include "platform/av/picture_pixels.hpp"
#include "platform/av/test_clips.hpp"
#include "support/wait_until.hpp"

namespace {

using namespace metal_engine::video;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the sound the clip publishes.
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

    // Seconds of sound published so far.
    double published_secs() const { return published_ns_.load() / 1e9; }

private:
    void add(std::uint32_t rate, std::uint32_t channels, std::size_t samples) {
        if (rate == 0 || channels == 0) return;
        published_ns_ += static_cast<long long>(1e9 * static_cast<double>(samples / channels) / rate);
    }
    std::atomic<long long> published_ns_{0};
};

std::unique_ptr<MetalVideoDecoder> open(DecoderThreads& threads, const std::filesystem::path& path,
                                        std::shared_ptr<platform::audio::AudioPipelinePort> pipeline = nullptr) {
    auto decoder =
        MetalVideoDecoder::new_with_hints(threads, path, std::nullopt, std::nullopt, std::string("video:test"), std::move(pipeline));
    EXPECT_TRUE(decoder) << (decoder ? "" : decoder.error());
    if (!decoder) return nullptr;
    EXPECT_TRUE(support::wait_until([&] { return (*decoder)->width() != 0; }, 5s));
    return std::move(*decoder);
}

// The frame (index into the generator's colours) nearest in colour among
// those within `window` frames of `expected`: colours repeat every 176 frames.
int colour_frame_near(const VideoFrame& frame, int expected, int window) {
    const test_clips::Rgb centre = test_clips::rgb_at(frame.picture(), frame.width() / 2, frame.height() / 2);
    int best = -1;
    long best_distance = 0;
    for (int n = std::max(expected - window, 0); n <= expected + window; ++n) {
        const test_clips::Rgb c = test_clips::frame_colour(n);
        const long d = long(c.r - centre.r) * (c.r - centre.r) + long(c.g - centre.g) * (c.g - centre.g) +
                       long(c.b - centre.b) * (c.b - centre.b);
        if (best < 0 || d < best_distance) {
            best = n;
            best_distance = d;
        }
    }
    return best;
}

struct Seen {
    double timestamp;
    int colour_frame;
};

// Takes frames as the renderer does and checks each one's colour against its time.
Seen take(MetalVideoDecoder& decoder, VideoFrame frame, double fps) {
    const int by_time = static_cast<int>(std::lround(frame.timestamp() * fps));
    const int by_colour = colour_frame_near(frame, by_time, 3);
    EXPECT_EQ(by_colour, by_time) << "frame at " << frame.timestamp() << "s";
    (void)decoder;
    return Seen{frame.timestamp(), by_colour};
}

TEST(PlaybackLoop, TenSecondClipPlaysInRealTimeWithSoundInStepAndBouncesAtTheEnd) {
    DecoderThreads threads;
    auto pipeline = std::make_shared<CountingPipeline>();
    auto decoder = open(threads, test_clips::h264_long(), pipeline);
    ASSERT_TRUE(decoder);
    const double fps = test_clips::kLongFps;
    decoder->set_playback_mode(PlaybackMode::Bounce);
    // Cue the clip as an operator does (its first frame up), then play.
    decoder->seek(0.0);
    ASSERT_TRUE(support::wait_until([&] { return decoder->get_current_frame().has_value(); }, 5s));
    decoder->play();
    const auto started = Clock::now();
    std::vector<Seen> seen;
    bool checked_one_second = false;
    std::vector<double> drifts;
    ASSERT_TRUE(support::wait_until(
        [&] {
            if (auto frame = decoder->get_current_frame()) seen.push_back(take(*decoder, std::move(*frame), fps));
            const double position = decoder->current_time();
            if (!checked_one_second && Clock::now() - started >= 1s) {
                checked_one_second = true;
                EXPECT_NEAR(position, 1.0, 0.1);
                EXPECT_NEAR(static_cast<double>(decoder->metrics_snapshot().decoder_accepted_frames), 30.0, 4.0);
            }
            // Sound against picture, once both run (the first frame starts the clock).
            if (decoder->direction() > 0 && position > 0.5 && position < 9.5) {
                drifts.push_back(std::fabs(pipeline->published_secs() - position));
            }
            return decoder->direction() < 0;
        },
        15s));
    EXPECT_TRUE(checked_one_second);
    // Bounce turns round one frame before the out point.
    EXPECT_NEAR(decoder->current_time(), 10.0 - 1.0 / fps, 0.04);
    // Drift is an offset that builds up; a sample taken while the machine
    // kept the loop thread from running for a moment is not. So the typical
    // sample must lie within a frame, and even the late ones within a few.
    ASSERT_FALSE(drifts.empty());
    std::sort(drifts.begin(), drifts.end());
    EXPECT_LE(drifts[drifts.size() / 2], 1.0 / fps) << "sound drifted from the picture";
    EXPECT_LE(drifts[drifts.size() * 9 / 10], 4.0 / fps) << "sound drifted from the picture";
    ASSERT_GT(seen.size(), 280u);
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_GT(seen[i].timestamp, seen[i - 1].timestamp) << i;
    EXPECT_GE(seen.back().timestamp, 9.9);

    // Reverse from the bounce: frames in descending order.
    std::vector<Seen> reverse;
    ASSERT_TRUE(support::wait_until(
        [&] {
            if (auto frame = decoder->get_current_frame()) reverse.push_back(take(*decoder, std::move(*frame), fps));
            return reverse.size() >= 8;
        },
        5s));
    for (std::size_t i = 1; i < reverse.size(); ++i) EXPECT_LT(reverse[i].timestamp, reverse[i - 1].timestamp) << i;
}

TEST(PlaybackLoop, EndOfRangeModesActWithinTheInAndOutPoints) {
    DecoderThreads threads;
    struct Case {
        PlaybackMode mode;
        bool keeps_playing;
        float opacity;
    };
    for (const auto& path : {test_clips::h264(), test_clips::prores()}) {
        for (const Case c : {Case{PlaybackMode::Loop, true, 1.0f}, Case{PlaybackMode::Hold, false, 1.0f},
                             Case{PlaybackMode::Clear, false, 0.0f}}) {
            SCOPED_TRACE(path.filename().string() + " " + std::string(compositor::to_string(c.mode)));
            auto decoder = open(threads, path);
            ASSERT_TRUE(decoder);
            decoder->set_seek_in(0.4);
            decoder->set_seek_out(0.9);
            decoder->set_playback_mode(c.mode);
            decoder->seek(0.6);
            decoder->play();
            ASSERT_TRUE(support::wait_until([&] { return decoder->is_playing(); }, 2s));
            std::vector<double> times;
            ASSERT_TRUE(support::wait_until(
                [&] {
                    if (auto frame = decoder->get_current_frame()) times.push_back(frame->timestamp());
                    return c.keeps_playing ? decoder->metrics_snapshot().loop_wrap_count > 0 : !decoder->is_playing();
                },
                5s));
            for (const double t : times) {
                EXPECT_GE(t, 0.4 - 0.041);
                EXPECT_LE(t, 0.9 + 0.041);
            }
            EXPECT_EQ(decoder->is_playing(), c.keeps_playing);
            EXPECT_FLOAT_EQ(decoder->video_opacity(), c.opacity);
            if (!c.keeps_playing) {
                EXPECT_NEAR(decoder->current_time(), 0.88, 0.05);
            }
        }
    }
}

TEST(PlaybackLoop, SeeksShowTheTargetPausedAndResumeThereWhilePlaying) {
    DecoderThreads threads;
    for (const auto& path : {test_clips::h264(), test_clips::prores()}) {
        SCOPED_TRACE(path.filename().string());
        auto decoder = open(threads, path);
        ASSERT_TRUE(decoder);
        decoder->seek(1.3);
        const auto asked = Clock::now();
        std::optional<VideoFrame> frame;
        ASSERT_TRUE(support::wait_until([&] { return (frame = decoder->get_current_frame()).has_value(); }, 2s));
        EXPECT_LE(Clock::now() - asked, 1200ms);
        EXPECT_NEAR(frame->timestamp(), 1.3, 1.0 / 25.0);

        decoder->play();
        ASSERT_TRUE(support::wait_until([&] { return decoder->current_time() > 1.4; }, 3s));
        decoder->seek(0.5);
        // Frames from before the seek may still be queued; the first after it lands at the target.
        std::vector<double> after;
        ASSERT_TRUE(support::wait_until(
            [&] {
                if (auto taken = decoder->get_current_frame(); taken && taken->timestamp() < 1.0) after.push_back(taken->timestamp());
                return after.size() >= 3;
            },
            3s));
        EXPECT_NEAR(after.front(), 0.5, 0.08);
        EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
        EXPECT_TRUE(decoder->is_playing());
    }
}

// Reverse play of a ProRes clip shows chunks that prefetch workers decoded
// ahead, and a seek throws away whatever they were still building.
TEST(PlaybackLoop, ProResReversePlaysFromPrefetchedChunksAndSeeksDropStaleOnes) {
    DecoderThreads threads;
    constexpr double fps = 25.0;
    const auto clip = test_clips::make("prores_proxy_6s.mov", {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"},
                                       false, "48000", true, 25, 6);
    ASSERT_FALSE(clip.empty());
    auto decoder = open(threads, clip);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(support::wait_until([&] { return decoder->is_prores_source(); }, 5s));
    decoder->seek(5.6);
    decoder->play();
    ASSERT_TRUE(support::wait_until([&] { return decoder->current_time() > 5.7; }, 3s));
    decoder->set_direction(-1);

    std::vector<Seen> reverse;
    ASSERT_TRUE(support::wait_until(
        [&] {
            if (auto frame = decoder->get_current_frame()) reverse.push_back(take(*decoder, std::move(*frame), fps));
            return decoder->prores_prefetch_counts().consumed >= 3;
        },
        10s))
        << "no chunk from a prefetch worker was shown";
    const ProResPrefetchCounts counts = decoder->prores_prefetch_counts();
    EXPECT_GE(counts.delivered, counts.consumed);
    EXPECT_GE(counts.scheduled, counts.delivered);
    ASSERT_GE(reverse.size(), 10u);
    // The first frames may still be the forward ones on screen at the switch.
    for (std::size_t i = 3; i < reverse.size(); ++i) {
        EXPECT_LE(reverse[i].timestamp, reverse[i - 1].timestamp) << i;
    }
    EXPECT_LT(reverse.back().timestamp, 5.0);

    // A seek while workers may still be building chunks of the old place:
    // once the target is on screen, nothing from before the seek comes back.
    decoder->seek(2.0);
    std::vector<double> after;
    ASSERT_TRUE(support::wait_until(
        [&] {
            if (auto frame = decoder->get_current_frame()) {
                const double t = take(*decoder, std::move(*frame), fps).timestamp;
                if (!after.empty() || t <= 2.0 + 1.0 / fps) after.push_back(t);
            }
            return after.size() >= 12;
        },
        10s));
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_LE(after[i], 2.0 + 1.0 / fps) << i;
        if (i > 0) EXPECT_LE(after[i], after[i - 1]) << i;
    }
    EXPECT_EQ(decoder->direction(), -1);
}

// Reverse play of a ProRes clip in "loop" mode wraps from the in point to the
// out point and goes on showing the right frames there.
TEST(PlaybackLoop, ProResReverseLoopWrapsToTheOutPointAndPlaysOn) {
    DecoderThreads threads;
    constexpr double fps = 25.0;
    auto decoder = open(threads, test_clips::prores());
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(support::wait_until([&] { return decoder->is_prores_source(); }, 5s));
    decoder->set_seek_in(0.2);
    decoder->set_seek_out(1.6);
    decoder->seek(0.6);
    decoder->play();
    decoder->set_direction(-1);
    std::vector<Seen> seen;
    bool wrapped = false;
    ASSERT_TRUE(support::wait_until(
        [&] {
            if (auto frame = decoder->get_current_frame()) seen.push_back(take(*decoder, std::move(*frame), fps));
            wrapped = wrapped || decoder->metrics_snapshot().loop_wrap_count > 0;
            // Three frames shown after the wrap, all from the end of the range.
            return wrapped && seen.size() >= 3 && seen.back().timestamp > 1.2 &&
                   seen[seen.size() - 2].timestamp > 1.2 && seen[seen.size() - 3].timestamp > 1.2;
        },
        10s))
        << "reverse play did not go on from the out point";
    for (const Seen& frame : seen) {
        EXPECT_GE(frame.timestamp, 0.2 - 0.5 / fps);
        EXPECT_LE(frame.timestamp, 1.6 + 0.5 / fps);
    }
    // One pass through the in point is one wrap, straight to the out point.
    EXPECT_EQ(decoder->metrics_snapshot().loop_wrap_count, 1u);
    EXPECT_TRUE(decoder->is_playing());
    EXPECT_EQ(decoder->direction(), -1);
}

TEST(PlaybackLoop, InjectedStallsAreRecoveredNotHung) {
    DecoderThreads threads;
    auto decoder = open(threads, test_clips::h264_long());
    ASSERT_TRUE(decoder);
    auto& faults = decoder->player_faults();
    decoder->play();
    const auto frame_after = [&](double t) {
        return support::wait_until(
            [&] {
                auto frame = decoder->get_current_frame();
                return frame && frame->timestamp() > t;
            },
            4s);
    };
    ASSERT_TRUE(frame_after(0.2));

    // A starved decoder: the output is recreated after a run of empty fetches.
    faults.starve_decoder = true;
    const double starved_at = decoder->current_time();
    EXPECT_TRUE(frame_after(starved_at + 0.3)) << "a starved decoder was not recovered";
    EXPECT_FALSE(faults.starve_decoder.load());

    // A player that stops on its own is restarted by the health check.
    faults.drop_rate = true;
    const double stopped_at = decoder->current_time();
    EXPECT_TRUE(frame_after(stopped_at + 0.3)) << "a stalled player was not restarted";

    // A failed item is re-sought and goes on.
    faults.fail_item = true;
    const double failed_at = decoder->current_time();
    EXPECT_TRUE(frame_after(failed_at + 0.3)) << "a failed item was not recovered";
    EXPECT_FALSE(faults.fail_item.load());

    // Slow reads: commands still take effect at once and play goes on.
    faults.read_delay_ms = 80;
    decoder->pause();
    EXPECT_TRUE(support::wait_until([&] { return !decoder->is_playing(); }, 100ms)) << "a slow read held up a command";
    faults.read_delay_ms = 0;
    const double paused_at = decoder->current_time();
    decoder->play();
    EXPECT_TRUE(frame_after(paused_at + 0.1));
}

// The player's sound tap hands its sound to the pipeline only while the
// clip can be heard; muted or at zero volume the sound is dropped, not sent
// silent, and it flows again when the clip is heard again.
TEST(PlaybackLoop, TapSoundReachesThePipelineOnlyWhileTheClipIsAudible) {
    DecoderThreads threads;
    auto pipeline = std::make_shared<CountingPipeline>();
    auto decoder = open(threads, test_clips::h264_long(), pipeline);
    ASSERT_TRUE(decoder);
    struct Step {
        const char* name;
        bool muted;
        float volume;
        bool publishes;
    };
    const Step steps[] = {{"muted", true, 1.0f, false},
                          {"heard", false, 1.0f, true},
                          {"volume zero", false, 0.0f, false},
                          {"heard again", false, 0.5f, true}};
    decoder->set_mute(true);
    decoder->play();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        decoder->set_mute(step.muted);
        decoder->set_volume(step.volume);
        // Let the change reach the loop and what was due before it drain.
        const double settle_from = decoder->current_time();
        ASSERT_TRUE(support::wait_until([&] { return decoder->current_time() > settle_from + 0.2; }, 5s));
        const double published = pipeline->published_secs();
        const double from = decoder->current_time();
        ASSERT_TRUE(support::wait_until([&] { return decoder->current_time() > from + 0.5; }, 5s));
        if (step.publishes) {
            EXPECT_GT(pipeline->published_secs() - published, 0.3);
        } else {
            EXPECT_EQ(pipeline->published_secs(), published);
        }
    }
}

TEST(PlaybackLoop, OpenFailuresAreReportedInTheClipInfo) {
    DecoderThreads threads;
    auto decoder = MetalVideoDecoder::new_with_hints(threads, test_clips::not_a_video(), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(support::wait_until([&] { return (*decoder)->open_error().has_value(); }, 5s));
    EXPECT_EQ((*decoder)->metrics_snapshot().open_error, (*decoder)->open_error());
    EXPECT_FALSE((*decoder)->get_current_frame());
}

}  // namespace
