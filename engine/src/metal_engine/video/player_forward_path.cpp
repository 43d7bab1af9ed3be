// The forward branch where the player plays the clip itself: each tick pulls
// the picture for the player's item time into the frame queue, then handles
// the end of the range (loop, bounce, hold, clear) and, every 60th pass,
// recovers a failed item or a stalled player.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/logging.hpp"
#include "metal_engine/video/forward_scheduler.hpp"
#include "metal_engine/video/frame_queue.hpp"
#include "metal_engine/video/loop_runtime.hpp"
#include "metal_engine/video/reader_helpers.hpp"

namespace metal_engine::video {

namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kNullStreakRecreate = 120;
constexpr std::uint64_t kHealthPeriodPasses = 60;
constexpr auto kBoundaryCooldown = milliseconds(250);
constexpr double kRangeTolerance = 0.0005;

std::atomic<bool> cadence_logged{false};

double secs_since(std::optional<MonotonicInstant> at, MonotonicInstant now) {
    return at ? std::chrono::duration<double>(now - *at).count() : 0.0;
}

// The frame at the loop start counts when its time lies in the narrow window
// (its time becomes the in point) or else the wide one (it keeps its time).
bool fix_loop_start_frame(VideoFrame& frame, double seek_in, double fps, double fallback) {
    if (non_hap_loop_start_frame_matches(frame, false, seek_in, fps)) {
        frame.set_timestamp(std::max(seek_in, 0.0));
        return true;
    }
    if (non_hap_loop_start_frame_matches(frame, true, seek_in, fps)) {
        if (!(std::isfinite(frame.timestamp()) && frame.timestamp() >= 0.0)) frame.set_timestamp(fallback);
        return true;
    }
    return false;
}

void clear_fetch_bookkeeping(DecoderLoopState& loop) {
    loop.last_fetch_at.reset();
    loop.last_accepted_pts.reset();
    loop.null_pixel_buffer_streak = 0;
}

// What the end of the range does. False when the tick must end at once
// (the simple loop wrap skips the health step and the pacing sleep).
bool handle_end_of_range(LoopRuntime& runtime, double t, bool has_new_frame) {
    DecoderLoopState& loop = runtime.loop;
    ClipPlayer& player = runtime.player;
    const double fps = loop.fps;
    const double fi = frame_interval(runtime);
    const double item_duration = player.av().duration_secs();
    const double duration = std::isfinite(item_duration) && item_duration > 0.0 ? item_duration : loop.duration;
    const PlaybackRange range = read_playback_range(runtime, duration);
    const double seek_in = range.seek_in;
    const double seek_out = range.seek_out;

    if (!runtime.simple_loop_mode && loop.loop_start_window) {
        const auto [held_in, held_out] = *loop.loop_start_window;
        if (std::fabs(held_in.value_or(0.0) - seek_in) > kRangeTolerance ||
            std::fabs(held_out.value_or(duration) - seek_out) > kRangeTolerance) {
            loop.loop_start_frame.reset();
            loop.loop_start_window.reset();
        }
    }
    // Shortly before the end of a loop, copy the frame at the in point so the
    // wrap can show it at once.
    const double prefetch_lead = std::clamp(3.0 * fi, 0.05, 0.2);
    if (!runtime.simple_loop_mode && loop.speed <= 1.0f && range.mode == PlaybackMode::Loop && seek_out > seek_in &&
        !loop.loop_start_frame && std::isfinite(t) && t >= seek_out - prefetch_lead) {
        const double start = std::clamp(seek_in, 0.0, seek_out);
        // The player's own picture ring is ahead of the in point here, so the
        // in-point frame comes from a reader of its own, kept open and moved
        // back each loop: opening one per loop built a decoder and a picture
        // pool at every wrap.
        auto& reader = loop.loop_start_reader;
        if (reader && !reader->rewind_to(start, loop.duration)) reader.reset();
        if (!reader) {
            reader = FallbackAssetVideoReader::create(*runtime.args.output_format, runtime.args.path, true, start,
                                                      loop.duration);
        }
        if (reader) {
            auto frame = reader->pull_next_frame(start);
            if (frame && fix_loop_start_frame(*frame, seek_in, fps, start)) {
                loop.loop_start_frame = std::move(frame);
                loop.loop_start_window = std::make_pair(std::optional<double>(seek_in), std::optional<double>(seek_out));
            }
        }
    }

    bool at_end = false;
    if (std::isfinite(duration) && duration > 0.0) {
        at_end = t >= seek_out - std::clamp(1.1 * fi, 0.01, 0.04);
    } else {
        at_end = !has_new_frame && player.rate() > 0.0f &&
                 player.av().status() == platform::av::PlayerItemStatus::ready_to_play && t > 0.5;
    }
    const MonotonicInstant now = LoopClock::now();
    const bool cooldown_over = !runtime.last_boundary_at || now - *runtime.last_boundary_at >= kBoundaryCooldown;
    if (!(at_end && cooldown_over)) return true;
    runtime.last_boundary_at = now;

    if (range.mode == PlaybackMode::Loop && runtime.simple_loop_mode) {
        loop.loop_start_frame.reset();
        loop.loop_start_window.reset();
        {
            std::lock_guard lock(runtime.state_mutex);
            clear_decoder_pending_queue(runtime.state, QueueClearReason::LoopWrap);
            runtime.state.current_time = seek_in;
            runtime.state.last_reposition_at = now;
            note_loop_wrap_metrics(runtime.state, now, false, false, t, seek_in);
        }
        player.seek_exact(seek_in);
        player.set_rate(loop.speed);
        {
            std::lock_guard lock(runtime.state_mutex);
            runtime.state.current_time = seek_in;
        }
        loop.last_ts = seek_in;
        clear_fetch_bookkeeping(loop);
        return false;
    }
    if (range.mode == PlaybackMode::Loop) {
        bool primed = false;
        {
            std::lock_guard lock(runtime.state_mutex);
            clear_decoder_pending_queue(runtime.state, QueueClearReason::LoopWrap);
            runtime.state.current_time = seek_in;
            runtime.state.last_reposition_at = now;
        }
        if (loop.loop_start_frame && fix_loop_start_frame(*loop.loop_start_frame, seek_in, fps, seek_in)) {
            std::lock_guard lock(runtime.state_mutex);
            enqueue_accepted_frame(runtime.state, std::move(*loop.loop_start_frame), seek_in, fps, LoopClock::now());
            primed = true;
        }
        loop.loop_start_frame.reset();
        loop.loop_start_window.reset();
        // The seek returns at once; the player's picture at the in point
        // arrives through the normal fetch.
        player.seek_exact(seek_in);
        player.set_rate(loop.speed);
        {
            std::lock_guard lock(runtime.state_mutex);
            note_loop_wrap_metrics(runtime.state, now, primed, false, t, seek_in);
            runtime.state.current_time = seek_in;
        }
        loop.last_ts = std::min(seek_in + std::clamp(0.2 * fi, 0.002, 0.012), std::max(seek_out, seek_in));
        clear_fetch_bookkeeping(loop);
        common::log_debug("[Video Loop] Looped back to start: " + fixed_decimals(t, 3) + "s -> " +
                          fixed_decimals(seek_in, 3));
        return true;
    }
    if (range.mode == PlaybackMode::Bounce) {
        loop.loop_start_frame.reset();
        loop.loop_start_window.reset();
        const double target = std::max(seek_out - 1.0 / fps, seek_in);
        {
            std::lock_guard lock(runtime.state_mutex);
            runtime.state.direction = -1;
            clear_decoder_pending_queue(runtime.state, QueueClearReason::DirectionChange);
            runtime.state.current_time = target;
            runtime.state.last_reposition_at = now;
        }
        clear_fetch_bookkeeping(loop);
        player.pause();
        loop.last_ts = target;
        return true;
    }
    if (range.mode == PlaybackMode::Hold || range.mode == PlaybackMode::Clear) {
        // The end is detected a little before the last frame's time: show
        // that frame before stopping, so "hold" holds the clip's last picture.
        if (auto last = player.copy_video_frame_for_item_time(seek_out, seek_out)) {
            std::lock_guard lock(runtime.state_mutex);
            const std::optional<double> latest = latest_queued_frame_timestamp(runtime.state);
            if (!latest || last->timestamp() > *latest + 0.5 * fi) {
                const double pts = last->timestamp();
                enqueue_accepted_frame(runtime.state, std::move(*last), pts, fps, now);
            }
        }
        stop_at_boundary(runtime, range.mode);
        return true;
    }
    loop.loop_start_frame.reset();
    loop.loop_start_window.reset();
    player.seek_exact(seek_in);
    player.set_rate(loop.speed);
    loop.last_ts = seek_in;
    loop.null_pixel_buffer_streak = 0;
    return true;
}

void health_step(LoopRuntime& runtime) {
    if (runtime.health_tick_counter < std::numeric_limits<std::uint64_t>::max()) ++runtime.health_tick_counter;
    if (runtime.health_tick_counter % kHealthPeriodPasses != 0) return;
    ClipPlayer& player = runtime.player;
    const auto status = player.av().status();
    const float rate = player.rate();
    if (status == platform::av::PlayerItemStatus::failed) {
        common::log_error("[Video Health] Player item FAILED, attempting recovery");
        double position = 0.0;
        {
            std::lock_guard lock(runtime.state_mutex);
            position = runtime.state.current_time;
        }
        player.seek_exact(position);
        sleep_until(LoopClock::now() + milliseconds(100));
        std::int8_t direction = 1;
        {
            std::lock_guard lock(runtime.state_mutex);
            direction = runtime.state.direction;
        }
        if (direction == 1) {
            player.set_rate(runtime.loop.speed);
        } else {
            player.pause();
        }
        common::log_warn("[Video Health] Recovery attempted");
    }
    if (runtime.loop.playing && rate == 0.0f) {
        bool forward = false;
        {
            std::lock_guard lock(runtime.state_mutex);
            forward = runtime.state.direction == 1;
        }
        if (forward && runtime.loop.speed > 0.0f) {
            common::log_warn("[Video Health] Player STALLED (rate=0 but should be playing), restarting");
            player.set_rate(runtime.loop.speed);
        }
    }
}

// Decides whether a fetched frame joins the queue; false for a stale frame
// (the tick then ends at once).
bool accept_frame(LoopRuntime& runtime, VideoFrame frame, double t, bool h26x_le1x, bool has_new_frame) {
    DecoderLoopState& loop = runtime.loop;
    const double fps = loop.fps;
    const double fi = frame_interval(runtime);
    loop.null_pixel_buffer_streak = 0;
    const MonotonicInstant now = LoopClock::now();
    std::lock_guard lock(runtime.state_mutex);
    DecoderState& state = runtime.state;
    const double pts = frame.timestamp();
    const std::optional<double> latest = latest_queued_frame_timestamp(state);
    const double since_ms = secs_since(state.last_reposition_at, now) * 1000.0;
    const double position = state.current_time;
    const bool in_flight = state.seek_issued_at && state.seek_target;
    const double settle = in_flight ? std::clamp(4.0 * fi, 0.07, 0.26) : std::clamp(3.0 * fi, 0.05, 0.18);
    const double window_ms = in_flight ? 1800.0 : 450.0;
    double reference = position;
    if (!(in_flight && std::isfinite(position)) && std::isfinite(t) && t >= 0.0) reference = t;
    const bool finite_pts = std::isfinite(pts);
    if (state.last_reposition_at && since_ms <= window_ms && finite_pts && std::isfinite(position) &&
        std::fabs(pts - position) > settle) {
        return false;
    }
    if (in_flight && secs_since(state.seek_issued_at, now) * 1000.0 <= 2200.0 && finite_pts &&
        *state.seek_target > pts + settle) {
        return false;
    }
    const bool far_check = !h26x_le1x || state.last_reposition_at || in_flight;
    if (far_check && finite_pts && std::isfinite(reference) &&
        std::fabs(pts - reference) > std::clamp(10.0 * fi, 0.16, 0.6)) {
        return false;
    }
    bool is_new = false;
    if (h26x_le1x && loop.last_accepted_pts && finite_pts && pts >= 0.0) {
        is_new = pts > *loop.last_accepted_pts + std::clamp(0.2 * fi, 0.001, 0.02);
    } else {
        is_new = std::fabs(pts - latest.value_or(position)) > 0.8 / fps;
    }
    if (is_new || !latest) {
        if (in_flight && finite_pts && std::fabs(pts - *state.seek_target) <= settle) {
            // The seek has landed.
            state.seek_issued_at.reset();
            state.seek_target.reset();
        }
        enqueue_accepted_frame(state, std::move(frame), pts, fps, now);
        if (h26x_le1x && finite_pts && pts >= 0.0) {
            loop.last_accepted_pts = pts;
            if (!has_new_frame) runtime.new_pixel_buffer_unreliable = true;
        }
    } else {
        note_duplicate_frame_metrics(state);
    }
    return true;
}

}  // namespace

TickExit run_player_forward_tick(LoopRuntime& runtime) {
    DecoderLoopState& loop = runtime.loop;
    ClipPlayer& player = runtime.player;
    const double fps = loop.fps;
    const double fi = frame_interval(runtime);
    const bool has_video = loop.has_video_track;
    const double t = player.output_item_time();
    if (!has_video && std::isfinite(t)) {
        std::lock_guard lock(runtime.state_mutex);
        runtime.state.current_time = std::max(t, 0.0);
        runtime.state.last_reposition_at.reset();
        runtime.state.seek_issued_at.reset();
        runtime.state.seek_target.reset();
    }
    // On this branch the direction is forward and the speed at most 1.
    const bool h26x_le1x = (loop.is_prores || loop.is_h26x) && loop.speed <= 1.0f;
    const bool has_new_frame = has_video && player.output_has_new_frame(t);
    const bool in_startup_window = !loop.last_accepted_pts && std::isfinite(t) && t >= 0.0 &&
                                   t <= std::clamp(2.0 * fi, 0.01, 0.08);
    bool fetch = false;
    const MonotonicInstant now = LoopClock::now();
    if (has_video && !h26x_le1x) {
        fetch = has_new_frame || t > 0.0;
    } else if (has_video) {
        const bool want = has_new_frame || runtime.new_pixel_buffer_unreliable || in_startup_window;
        const double active = std::clamp(0.12 * fi, 0.002, 0.006);
        const double sparse = std::clamp(0.3 * fi, 0.004, 0.010);
        if (!cadence_logged.exchange(true)) {
            common::log_info("[MetalVideoDecoder] H.26x/AV1 fetch cadence enabled: active=" +
                             std::to_string(static_cast<int>(active * 1000.0)) +
                             "ms sparse=" + std::to_string(static_cast<int>(sparse * 1000.0)) + "ms at " +
                             fixed_decimals(fps, 2) + "fps");
        }
        const double interval = want ? active : sparse;
        const bool due = !loop.last_fetch_at || secs_since(loop.last_fetch_at, now) >= interval;
        fetch = want && due;
        if (fetch) loop.last_fetch_at = now;
    }

    bool frame_handled = false;
    if (fetch) {
        std::optional<VideoFrame> frame;
        if (!h26x_le1x) {
            frame = player.copy_video_frame_for_item_time(t, t);
        } else {
            // A short burst of retries: the picture for this time is often
            // only a millisecond away.
            const MonotonicInstant deadline = now + std::chrono::duration_cast<LoopClock::duration>(
                                                        std::chrono::duration<double>(std::clamp(0.45 * fi, 0.006, 0.016)));
            for (;;) {
                if (LoopClock::now() > deadline) break;
                double probe = player.output_item_time();
                if (!(std::isfinite(probe) && probe >= 0.0)) probe = t;
                if (loop.last_accepted_pts && std::isfinite(*loop.last_accepted_pts) && *loop.last_accepted_pts >= 0.0 &&
                    probe - (*loop.last_accepted_pts + fi) > std::clamp(1.1 * fi, 0.012, 0.07)) {
                    const double expected = *loop.last_accepted_pts + fi;
                    if (player.output_has_new_frame(expected)) {
                        frame = player.copy_video_frame_for_item_time(expected, expected);
                        if (frame) break;
                    }
                }
                if (player.output_has_new_frame(probe) || runtime.new_pixel_buffer_unreliable || in_startup_window) {
                    frame = player.copy_video_frame_for_item_time(probe, probe);
                    if (frame && (!loop.last_accepted_pts || frame->timestamp() > *loop.last_accepted_pts)) break;
                    frame.reset();
                }
                if (LoopClock::now() >= deadline) break;
                sleep_until(LoopClock::now() + milliseconds(1));
            }
        }
        if (frame) {
            if (!accept_frame(runtime, std::move(*frame), t, h26x_le1x, has_new_frame)) return TickExit::loop_head;
            frame_handled = true;
        } else {
            const bool counted = has_video && player.av().status() == platform::av::PlayerItemStatus::ready_to_play &&
                                 std::isfinite(t) && t >= std::clamp(fi, 0.016, 0.25) && player.rate() > 0.0f;
            if (!counted) {
                loop.null_pixel_buffer_streak = 0;
            } else if (++loop.null_pixel_buffer_streak >= kNullStreakRecreate) {
                common::log_warn("[MetalVideoDecoder] " + std::to_string(loop.null_pixel_buffer_streak) +
                                 " consecutive null pixel buffers; recreating video output (path='" +
                                 runtime.args.path.string() + "')");
                player.recreate_video_output();
                loop.null_pixel_buffer_streak = 0;
            }
        }
    } else if (has_video && h26x_le1x && loop.last_accepted_pts && player.rate() > 0.0f && std::isfinite(t) &&
               t - *loop.last_accepted_pts > std::clamp(fi, 0.016, 0.25) + fi &&
               player.av().status() == platform::av::PlayerItemStatus::ready_to_play) {
        // No new picture although the clock has moved a frame past the last
        // one: a starved decoder counts as a miss too.
        if (++loop.null_pixel_buffer_streak >= kNullStreakRecreate) {
            common::log_warn("[MetalVideoDecoder] " + std::to_string(loop.null_pixel_buffer_streak) +
                             " consecutive null pixel buffers; recreating video output (path='" +
                             runtime.args.path.string() + "')");
            player.recreate_video_output();
            loop.null_pixel_buffer_streak = 0;
        }
    }

    if (!handle_end_of_range(runtime, t, has_new_frame)) return TickExit::loop_head;
    health_step(runtime);

    milliseconds pace(8);
    if (has_video) pace = frame_handled || has_new_frame ? milliseconds(4) : h26x_le1x ? milliseconds(2) : milliseconds(1);
    sleep_until(LoopClock::now() + pace);
    return TickExit::tick_end;
}

}  // namespace metal_engine::video
