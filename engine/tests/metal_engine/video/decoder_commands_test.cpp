#include <cmath>
#include <mutex>

#include <gtest/gtest.h>

#include "frame_fixtures.hpp"
#include "metal_engine/video/decoder_commands.hpp"

namespace {

using namespace metal_engine::video;

class FakePlayer final : public PlayerPort {
public:
    void set_muted(bool value) override { muted = value; }
    void set_volume(float value) override { volume = value; }
    void set_rate(float value) override { rate_value = value; }
    void pause() override {
        rate_value = 0.0f;
        ++pauses;
    }
    float rate() const override { return rate_value; }
    void seek_exact(double seconds) override { seeks.push_back(seconds); }
    std::optional<VideoFrame> copy_frame_at(double seconds) override {
        if (!frame_time) return std::nullopt;
        (void)seconds;
        return frame_fixtures::frame_at(*frame_time);
    }

    bool muted = false;
    float volume = 1.0f;
    float rate_value = 0.0f;
    int pauses = 0;
    std::vector<double> seeks;
    std::optional<double> frame_time;
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.duration = 2.0;
        loop.fps = 25.0;
    }
    void send(DecoderCommand command) {
        DecoderCommandContext context{mutex, state, player, *platform::audio::detached_audio_pipeline(true)};
        handle_decoder_command(std::move(command), loop, context);
    }

    std::mutex mutex;
    DecoderState state;
    FakePlayer player;
    DecoderLoopState loop;
};

TEST_F(CommandTest, SeekTargetsAreClampedToTheClip) {
    struct Case {
        double requested, landed;
    };
    for (const Case c : {Case{-3.0, 0.0}, Case{5.0, 2.0}, Case{NAN, 0.0}, Case{1.25, 1.25}}) {
        send(DecoderSeek{c.requested});
        EXPECT_DOUBLE_EQ(player.seeks.back(), c.landed) << c.requested;
        EXPECT_DOUBLE_EQ(state.current_time, c.landed);
        EXPECT_DOUBLE_EQ(loop.last_seek_target, c.landed);
    }
    loop.duration = 0.0;
    send(DecoderSeek{1.0});
    EXPECT_DOUBLE_EQ(player.seeks.back(), 0.0);
}

TEST_F(CommandTest, PausedSeekShowsTheFrameWhenItIsCloseEnough) {
    player.frame_time = 1.0;
    send(DecoderSeek{1.0});
    ASSERT_TRUE(state.current_frame);
    EXPECT_DOUBLE_EQ(state.current_frame->timestamp(), 1.0);
    EXPECT_FALSE(loop.paused_seek.target);
    player.frame_time = 1.5;  // beyond the 0.18 s tolerance at 25 fps
    send(DecoderSeek{0.5});
    EXPECT_DOUBLE_EQ(state.current_frame->timestamp(), 1.0);
    EXPECT_EQ(loop.paused_seek.target, 0.5);
}

TEST_F(CommandTest, SpeedIsClampedPerCodecFamily) {
    struct Case {
        bool prores;
        float requested, stored;
    };
    for (const Case c : {Case{true, 0.0f, 0.25f}, Case{false, 0.0f, 0.01f}, Case{true, 10.0f, 2.0f},
                         Case{false, 10.0f, 4.0f}, Case{true, NAN, 1.0f}}) {
        loop.is_prores = c.prores;
        send(DecoderSetSpeed{c.requested});
        EXPECT_FLOAT_EQ(loop.speed, c.stored);
        EXPECT_FLOAT_EQ(state.speed, c.stored);
    }
}

TEST_F(CommandTest, DirectionIsClampedAndAFlipDropsTheQueuedFrames) {
    state.current_frame = frame_fixtures::frame_at(0.0);
    state.frame_ready = true;
    state.frame_queue.push_back(frame_fixtures::frame_at(0.04));
    send(DecoderSetDirection{0});
    EXPECT_EQ(state.direction, 0);
    EXPECT_TRUE(state.current_frame) << "0 is forward: no flip";
    send(DecoderSetDirection{-7});
    EXPECT_EQ(state.direction, -1);
    EXPECT_FALSE(state.current_frame);
    EXPECT_EQ(state.metrics.decoder_dropped_queued_frames_on_direction_change, 2u);
    EXPECT_GT(player.pauses, 0);
    send(DecoderSetDirection{5});
    EXPECT_EQ(state.direction, 1);
}

TEST_F(CommandTest, PlaybackModeDecidesLooping) {
    loop.loop_start_frame = frame_fixtures::frame_at(0.0);
    send(DecoderSetPlaybackMode{PlaybackMode::Loop});
    EXPECT_TRUE(state.loop_enabled);
    EXPECT_TRUE(loop.loop_start_frame);
    send(DecoderSetPlaybackMode{PlaybackMode::Bounce});
    EXPECT_TRUE(state.loop_enabled);
    EXPECT_FALSE(loop.loop_start_frame);
    send(DecoderSetPlaybackMode{PlaybackMode::Hold});
    EXPECT_FALSE(state.loop_enabled);
    EXPECT_EQ(state.playback_mode, PlaybackMode::Hold);
}

TEST_F(CommandTest, VolumeAndMuteFollowTheAudioSwitch) {
    send(DecoderSetVolume{1.5f});
    EXPECT_FLOAT_EQ(loop.volume, 1.0f);
    EXPECT_FLOAT_EQ(player.volume, 1.0f);
    loop.audio_disabled = true;
    send(DecoderSetVolume{0.5f});
    EXPECT_FLOAT_EQ(loop.volume, 0.0f);
    send(DecoderSetMute{false});
    EXPECT_TRUE(loop.muted);
    EXPECT_TRUE(player.muted);
}

TEST_F(CommandTest, PlayFromPauseSeeksIntoTheInOutRange) {
    state.seek_in = 0.5;
    state.seek_out = 1.5;
    state.current_time = 1.9;
    send(DecoderPlay{});
    ASSERT_EQ(player.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(player.seeks[0], 1.5);
    EXPECT_TRUE(state.is_playing);
    EXPECT_FLOAT_EQ(player.rate_value, 1.0f);
    EXPECT_TRUE(state.metrics.play_requested_at);
    // Playing already: mute and rate again, no new boundary seek and start time.
    state.metrics.play_requested_at.reset();
    send(DecoderPlay{});
    EXPECT_EQ(player.seeks.size(), 1u);
    EXPECT_FALSE(state.metrics.play_requested_at);
}

TEST_F(CommandTest, PauseResetsBothSchedulersAndKeepsTheFrameOnScreen) {
    send(DecoderPlay{});
    state.current_frame = frame_fixtures::frame_at(0.0);
    state.frame_ready = true;
    state.frame_queue.push_back(frame_fixtures::frame_at(0.04));
    const auto reverse_generation = loop.reverse.generation;
    const auto forward_generation = loop.forward.generation;
    send(DecoderPause{});
    EXPECT_FALSE(state.is_playing);
    EXPECT_FALSE(loop.playing);
    EXPECT_EQ(loop.reverse.generation, reverse_generation + 1);
    EXPECT_EQ(loop.forward.generation, forward_generation + 1);
    EXPECT_TRUE(state.current_frame);
    EXPECT_TRUE(state.frame_queue.empty());
    EXPECT_FLOAT_EQ(player.rate_value, 0.0f);
}

TEST_F(CommandTest, ReverseSwitchOfAProResClipSeedsFromRecentFrames) {
    loop.is_prores = true;
    loop.prores_pull_reader_active = true;
    for (int i = 0; i < 40; ++i) loop.recent_forward_frames.push_back(frame_fixtures::frame_at(1.0 + i / 25.0));
    state.current_time = 2.6;
    send(DecoderSetDirection{-1});
    EXPECT_EQ(loop.reverse.ready_frames.size(), 40u);
    EXPECT_TRUE(loop.reverse.warm_seeded);
    EXPECT_NEAR(loop.reverse.next_anchor, 1.0 - 1.0 / 25.0, 1e-9);
}

}  // namespace
