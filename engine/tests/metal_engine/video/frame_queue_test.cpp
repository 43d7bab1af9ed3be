#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "frame_fixtures.hpp"
#include "metal_engine/video/forward_scheduler.hpp"
#include "metal_engine/video/frame_queue.hpp"

namespace {

using namespace metal_engine::video;
using frame_fixtures::frame_at;
using Clock = std::chrono::steady_clock;

void enqueue(DecoderState& state, double t) { enqueue_accepted_frame(state, frame_at(t), t, 25.0, Clock::now()); }

TEST(FrameQueue, FirstFrameGoesToTheCurrentSlot) {
    DecoderState state;
    enqueue(state, 0.0);
    EXPECT_TRUE(state.frame_ready);
    EXPECT_TRUE(state.frame_queue.empty());
    EXPECT_EQ(queued_frame_backlog_count(state), 1u);
}

TEST(FrameQueue, CapsByCodecFamilyAndDirection) {
    struct Case {
        const char* name;
        bool h26x, prores, playing;
        std::int8_t direction;
        std::size_t queued_after_twenty;
        double current_after_twenty;
    };
    const Case cases[] = {
        {"other codec forward: 12 queued plus the current one", false, false, true, 1, 12, 0.0},
        {"other codec reverse: one waits", false, false, true, -1, 1, 0.0},
        {"H.264: only the newest", true, false, true, 1, 0, 19 * 0.04},
        {"ProRes paused: only the newest", false, true, false, 1, 0, 19 * 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderState state;
        state.is_h26x_source = c.h26x;
        state.is_prores_source = c.prores;
        state.is_playing = c.playing;
        state.direction = c.direction;
        for (int i = 0; i < 20; ++i) enqueue(state, i * 0.04);
        EXPECT_EQ(state.frame_queue.size(), c.queued_after_twenty);
        ASSERT_TRUE(state.current_frame);
        EXPECT_DOUBLE_EQ(state.current_frame->timestamp(), c.current_after_twenty);
        if (c.queued_after_twenty == 12) {
            EXPECT_DOUBLE_EQ(state.frame_queue.front().timestamp(), 8 * 0.04);
        }
    }
}

TEST(FrameQueue, ForwardSchedulerKeepsFourAndTrimsStaleFrames) {
    DecoderState state;
    state.is_prores_source = true;
    state.is_playing = true;
    for (int i = 0; i < 6; ++i) enqueue(state, i * 0.04);
    EXPECT_LE(state.frame_queue.size(), 4u);
    // A frame far ahead of the current one makes the current one stale.
    enqueue(state, 5.0);
    EXPECT_TRUE(state.frame_queue.empty());
    EXPECT_DOUBLE_EQ(state.current_frame->timestamp(), 5.0);
}

TEST(FrameQueue, TakeRefillsFromTheQueueAndRecordsTheTake) {
    DecoderState state;
    EXPECT_FALSE(take_current_frame(state, Clock::now(), 60.0));
    EXPECT_FALSE(state.last_render_at);
    for (int i = 0; i < 3; ++i) enqueue(state, i * 0.04);
    auto first = take_current_frame(state, Clock::now(), 60.0);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->timestamp(), 0.0);
    EXPECT_TRUE(state.last_render_at);
    EXPECT_DOUBLE_EQ(state.current_frame->timestamp(), 0.04);
    EXPECT_EQ(state.metrics.decoder_queue_depth_last, 3u);
    EXPECT_NEAR(*state.metrics.decoder_displayed_frame_age_ms_last, 80.0, 1e-9);
}

TEST(FrameQueue, ClearingReasonsCountOnlyDirectionChanges) {
    for (QueueClearReason reason : {QueueClearReason::DirectionChange, QueueClearReason::LoopWrap}) {
        DecoderState state;
        for (int i = 0; i < 4; ++i) enqueue(state, i * 0.04);
        state.pending_frame = frame_at(9.0);
        EXPECT_EQ(clear_decoder_pending_queue(state, reason), 4u);
        EXPECT_EQ(state.metrics.decoder_dropped_queued_frames_on_direction_change,
                  reason == QueueClearReason::DirectionChange ? 4u : 0u);
        EXPECT_FALSE(state.current_frame);
        EXPECT_FALSE(state.pending_frame);
        EXPECT_FALSE(state.frame_ready);
    }
}

TEST(FrameQueue, SeekClearKeepsTheFrameOnScreen) {
    DecoderState state;
    for (int i = 0; i < 3; ++i) enqueue(state, i * 0.04);
    state.pending_frame = frame_at(9.0);
    clear_decoder_pending_keep_current(state);
    EXPECT_TRUE(state.current_frame);
    EXPECT_TRUE(state.frame_ready);
    EXPECT_TRUE(state.frame_queue.empty());
    EXPECT_FALSE(state.pending_frame);
    EXPECT_TRUE(take_current_frame(state, Clock::now(), 60.0));
}

TEST(FrameQueue, LoopStartTimeNeedsAUsableTime) {
    auto frame = frame_at(-1.0);
    EXPECT_FALSE(non_hap_loop_start_source_ts(frame));
    EXPECT_EQ(non_hap_loop_start_source_ts(frame_at(0.5)), 0.5);
    EXPECT_FALSE(non_hap_loop_start_frame_matches(frame, true, 0.0, 30.0));
    EXPECT_TRUE(non_hap_loop_start_frame_matches(frame_at(0.02), false, 0.0, 30.0));
    EXPECT_FALSE(non_hap_loop_start_frame_matches(frame_at(0.05), false, 0.0, 30.0));
    EXPECT_TRUE(non_hap_loop_start_frame_matches(frame_at(0.05), true, 0.0, 30.0));
}

TEST(ForwardScheduler, NumbersAtThirtyFramesPerSecond) {
    DecoderState state;
    state.is_prores_source = true;
    state.is_playing = true;
    EXPECT_TRUE(forward_latency_scheduler_active(state));
    EXPECT_NEAR(forward_latency_target_lead_secs(state, 30.0), 0.041667, 1e-6);
    EXPECT_NEAR(forward_latency_max_hold_duration(state, 30.0).count(), 0.018333, 1e-6);
    EXPECT_NEAR(forward_latency_target_lead_secs(state, 240.0), 0.012, 1e-12);
    state.speed = 0.01f;
    EXPECT_NEAR(forward_latency_target_lead_secs(state, 30.0), 0.18, 1e-12);
    for (auto change : {+[](DecoderState& s) { s.is_prores_source = false; }, +[](DecoderState& s) { s.direction = -1; },
                        +[](DecoderState& s) { s.is_playing = false; }, +[](DecoderState& s) { s.speed = 0.0f; },
                        +[](DecoderState& s) { s.speed = 1.1f; }}) {
        DecoderState other;
        other.is_prores_source = true;
        other.is_playing = true;
        change(other);
        EXPECT_FALSE(forward_latency_scheduler_active(other));
        EXPECT_FALSE(should_hold_current_frame_for_scheduler(other, 5, Clock::now(), 30.0));
    }
}

TEST(ForwardScheduler, HoldsWhileTheLastTakeIsTooRecent) {
    DecoderState state;
    state.is_prores_source = true;
    state.is_playing = true;
    for (int i = 0; i < 3; ++i) enqueue(state, i * 0.0333);
    const auto now = Clock::now();
    state.last_render_at = now - std::chrono::milliseconds(5);
    EXPECT_TRUE(should_hold_current_frame_for_scheduler(state, 2, now, 30.0));
    state.last_render_at = now - std::chrono::milliseconds(40);
    EXPECT_FALSE(should_hold_current_frame_for_scheduler(state, 2, now, 30.0));
    EXPECT_FALSE(should_hold_current_frame_for_scheduler(state, 1, now - std::chrono::milliseconds(35), 30.0));
}

TEST(Metrics, AcceptedFrameTimingAndBacksteps) {
    DecoderState state;
    const auto now = Clock::now();
    for (double t : {0.00, 0.04, 0.08}) note_accepted_frame_metrics(state, t, 25.0, now);
    EXPECT_NEAR(*state.metrics.decoder_last_pts_delta_ms, 40.0, 1e-9);
    EXPECT_NEAR(*snapshot_of(state.metrics).decoder_avg_pts_jitter_ms, 0.0, 1e-9);
    EXPECT_EQ(state.metrics.decoder_pts_backsteps, 0u);
    note_accepted_frame_metrics(state, 0.0, 25.0, now);
    EXPECT_EQ(state.metrics.decoder_pts_backsteps, 1u);
    note_accepted_frame_metrics(state, -0.01, 25.0, now);
    EXPECT_EQ(state.metrics.decoder_pts_backsteps, 1u);
    state.metrics.play_requested_at = now - std::chrono::milliseconds(30);
    note_accepted_frame_metrics(state, NAN, 25.0, now);
    EXPECT_EQ(state.metrics.decoder_accepted_frames, 6u);
    EXPECT_NEAR(*state.metrics.first_frame_after_play_ms_last, 30.0, 1e-6);
    EXPECT_NEAR(*state.metrics.last_accepted_pts, -0.01, 1e-12);
}

TEST(Metrics, LoopWrapLatencyIsMeasuredOrSeeded) {
    DecoderState seeded;
    note_loop_wrap_metrics(seeded, Clock::now(), true, false, 0.5, 0.0);
    EXPECT_EQ(seeded.metrics.loop_wrap_latency_ms_last, 0.0);
    EXPECT_EQ(seeded.metrics.loop_wrap_pts_gap_ms_last, 500.0);
    DecoderState pending;
    const auto wrapped = Clock::now();
    note_loop_wrap_metrics(pending, wrapped, false, false, 0.0, 0.0);
    note_accepted_frame_metrics(pending, 0.0, 25.0, wrapped + std::chrono::milliseconds(12));
    EXPECT_NEAR(*pending.metrics.loop_wrap_latency_ms_last, 12.0, 1e-6);
    DecoderState late;
    note_loop_wrap_metrics(late, wrapped, false, false, 0.0, 0.0);
    note_accepted_frame_metrics(late, 0.0, 25.0, wrapped + std::chrono::seconds(3));
    EXPECT_FALSE(late.metrics.loop_wrap_latency_ms_last);
    std::optional<double> last, max;
    update_latency_metric(last, max, -1.0);
    update_latency_metric(last, max, NAN);
    EXPECT_FALSE(last);
    EXPECT_FALSE(snapshot_of(late.metrics).decoder_queue_depth_avg);
}

}  // namespace
