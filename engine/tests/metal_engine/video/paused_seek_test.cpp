// A seek made while the clip is paused shows its frame: tick by tick, with
// the tick's instant handed in, against the real player and against a player
// whose pictures turn up when a case says.
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame_fixtures.hpp"
#include "metal_engine/video/clip_player.hpp"
#include "metal_engine/video/paused_seek.hpp"
#include "metal_engine/video/video_output_format.hpp"
#include "platform/av/test_clips.hpp"

namespace {

using namespace metal_engine::video;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

PausedSeek armed(double target, MonotonicInstant at, std::chrono::milliseconds deadline) {
    PausedSeek pending;
    pending.target = target;
    pending.issued_at = at;
    pending.deadline = at + deadline;
    return pending;
}

TEST(PausedSeekRefresh, RealPlayerShowsTheTargetFrameBeforeTheDeadline) {
    VideoOutputFormat format{VideoSwitches{}};
    for (const auto& clip : {test_clips::h264(), test_clips::prores()}) {
        SCOPED_TRACE(clip.filename().string());
        platform::av::PlayerOptions options;
        options.path = clip;
        auto opened = platform::av::Player::open(options);
        ASSERT_TRUE(opened) << opened.error();
        ClipPlayer player(std::move(*opened), format);
        std::mutex mutex;
        DecoderState state;
        PausedSeekContext context{player, mutex, state, static_cast<double>(test_clips::kFps)};
        for (const double target : {1.3, 0.0, 1.96}) {
            SCOPED_TRACE("target " + std::to_string(target));
            const MonotonicInstant t0 = Clock::now();
            PausedSeek pending = armed(target, t0, 1200ms);
            // Ticks 2 ms apart, as the paused loop runs them; the player decodes meanwhile.
            int tick = 0;
            bool shown = false;
            for (; tick <= 600 && pending.target; ++tick) {
                shown = refresh_paused_seek(pending, context, t0 + tick * 2ms);
                if (!shown) std::this_thread::sleep_for(2ms);
            }
            ASSERT_TRUE(shown) << "no frame within 1200 ms of ticks";
            std::lock_guard lock(mutex);
            ASSERT_TRUE(state.frame_queue.size() + (state.current_frame ? 1 : 0) > 0);
            const VideoFrame& frame = state.frame_queue.empty() ? *state.current_frame : state.frame_queue.back();
            EXPECT_LE(std::fabs(frame.timestamp() - target), 0.18);
            EXPECT_DOUBLE_EQ(state.current_time, target);
            EXPECT_FLOAT_EQ(player.rate(), 0.0f) << "the player was left running";
            state.frame_queue.clear();
            state.current_frame.reset();
        }
    }
}

// A player whose picture for any time is `picture_time`, from `from_ms` of
// the test's clock on; it records the rate and mute it was given.
class ScriptedPlayer final : public PlayerPort {
public:
    ScriptedPlayer(std::optional<double> picture_time, int from_ms, const int& now_ms)
        : picture_time_(picture_time), from_ms_(from_ms), now_ms_(now_ms) {}
    void set_muted(bool value) override { muted = value; }
    void set_volume(float) override {}
    void set_rate(float value) override { rate_ = value; }
    void pause() override { rate_ = 0.0f; }
    float rate() const override { return rate_; }
    void seek_exact(double) override { ++seeks; }
    std::optional<VideoFrame> copy_frame_at(double) override {
        if (!picture_time_ || now_ms_ < from_ms_) return std::nullopt;
        return frame_fixtures::frame_at(*picture_time_);
    }
    bool muted = false;
    int seeks = 0;

private:
    std::optional<double> picture_time_;
    int from_ms_;
    const int& now_ms_;
    float rate_ = 0.0f;
};

TEST(PausedSeekRefresh, TolerancesSettleDelayNudgesAndDeadlineFollowTheRate) {
    struct Case {
        const char* name;
        double fps;
        bool export_mode;
        std::optional<double> offset;  // the picture's distance from the target; none: no picture ever
        int picture_from_ms;
        std::optional<int> shown_at_ms;  // none: the refresh gives up
        int gives_up_at_ms;
    };
    const Case cases[] = {
        {"exact at 25 fps", 25.0, false, 0.17, 10, 10, 1200},
        {"near, once settled", 25.0, false, 0.30, 0, 90, 1200},
        {"exact at 240 fps", 240.0, false, 0.019, 0, 0, 1200},
        {"near at 240 fps", 240.0, false, 0.04, 0, 90, 1200},
        {"export, near once settled", 25.0, true, 0.05, 0, 28, 160},
        {"no picture at all", 25.0, false, std::nullopt, 0, std::nullopt, 1200},
        {"no picture in export", 25.0, true, std::nullopt, 0, std::nullopt, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr double target = 1.0;
        int now_ms = 0;
        std::optional<double> picture_time;
        if (c.offset) picture_time = target + *c.offset;
        ScriptedPlayer player(picture_time, c.picture_from_ms, now_ms);
        player.muted = false;
        std::mutex mutex;
        DecoderState state;
        PausedSeekContext context{player, mutex, state, c.fps, c.export_mode, false};
        const MonotonicInstant t0 = Clock::now();
        PausedSeek pending = armed(target, t0, c.export_mode ? 160ms : 1200ms);
        std::optional<int> shown_at;
        bool nudged = false;
        for (now_ms = 0; now_ms <= 1400 && pending.target; now_ms += 2) {
            const bool shown = refresh_paused_seek(pending, context, t0 + std::chrono::milliseconds(now_ms));
            if (shown) shown_at = now_ms;
            if (player.rate() > 0.0f) {
                nudged = true;
                // A nudge runs the player muted and slowly.
                EXPECT_FLOAT_EQ(player.rate(), 0.05f);
                EXPECT_TRUE(player.muted);
                EXPECT_GE(now_ms, c.export_mode ? 24 : 60);
            }
        }
        EXPECT_FALSE(pending.target.has_value()) << "the seek is still pending";
        EXPECT_EQ(shown_at, c.shown_at_ms);
        if (!c.shown_at_ms) {
            EXPECT_TRUE(nudged);
            // Given up once the deadline passed (a tick ending a nudge comes first).
            EXPECT_GE(now_ms - 2, c.gives_up_at_ms);
            EXPECT_LE(now_ms - 2, c.gives_up_at_ms + 2);
            std::lock_guard lock(mutex);
            EXPECT_TRUE(state.frame_queue.empty());
        }
        // However it ends, the player is left paused with its sound as it was.
        EXPECT_FLOAT_EQ(player.rate(), 0.0f);
        EXPECT_FALSE(player.muted);
        // Re-seeks at most every 24 ms (4 ms in export), with the first at once.
        const int interval = c.export_mode ? 4 : 24;
        EXPECT_LE(player.seeks, (now_ms - 2) / interval + 1);
        EXPECT_GE(player.seeks, 1);
    }
}

}  // namespace
