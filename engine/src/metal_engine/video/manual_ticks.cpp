// The two paths on which the loop steps the clip by hand on a tick grid:
// forward (ProRes from a continuous reader, other clips by stepping the
// paused player) and reverse (runs of frames decoded before the position,
// shown newest first). Both end in the paced command wait.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/logging.hpp"
#include "metal_engine/video/audio_policy.hpp"
#include "metal_engine/video/forward_stream.hpp"
#include "metal_engine/video/frame_queue.hpp"
#include "metal_engine/video/loop_runtime.hpp"
#include "metal_engine/video/reader_helpers.hpp"

namespace metal_engine::video {

namespace {

using std::chrono::milliseconds;

LoopClock::duration as_duration(double seconds) {
    return std::chrono::duration_cast<LoopClock::duration>(std::chrono::duration<double>(seconds));
}

double tick_interval_secs(const LoopRuntime& runtime) {
    const double frame_dur = frame_interval(runtime);
    const double interval = runtime.loop.is_prores
                                ? playback_tuning::paced_frame_interval(frame_dur, runtime.loop.speed)
                                : frame_dur / std::max(static_cast<double>(runtime.loop.speed), 0.01);
    return std::clamp(interval, 0.001, 0.5);
}

void present(LoopRuntime& runtime, VideoFrame frame, double ts) {
    std::lock_guard lock(runtime.state_mutex);
    runtime.state.current_time = ts;
    enqueue_accepted_frame(runtime.state, std::move(frame), ts, runtime.loop.fps, LoopClock::now());
}

void note_wrap(LoopRuntime& runtime, double from, double to) {
    const MonotonicInstant now = LoopClock::now();
    std::lock_guard lock(runtime.state_mutex);
    clear_decoder_pending_keep_current(runtime.state);
    runtime.state.current_time = to;
    runtime.state.last_reposition_at = now;
    note_loop_wrap_metrics(runtime.state, now, false, false, from, to);
}

}  // namespace

LoopClock::time_point next_grid_point(std::optional<MonotonicInstant>& next, double interval_secs) {
    const MonotonicInstant now = LoopClock::now();
    const LoopClock::duration interval = as_duration(interval_secs);
    MonotonicInstant due = now + interval;
    if (next) {
        due = *next;
        while (due <= now) due += interval;
    }
    next = due + interval;
    return due;
}

double read_position(LoopRuntime& runtime) {
    std::lock_guard lock(runtime.state_mutex);
    return runtime.state.current_time;
}

void run_manual_forward_tick(LoopRuntime& runtime) {
    DecoderLoopState& loop = runtime.loop;
    ClipPlayer& player = runtime.player;
    if (player.rate() > 0.0f) player.pause();
    ForwardTick tick;
    tick.frame_dur = frame_interval(runtime);
    tick.fps1 = std::max(loop.fps, 1.0);
    tick.early_slack = std::clamp(1.5 * tick.frame_dur, 0.004, 0.09);
    const double frame_dur = tick.frame_dur;
    const LoopClock::time_point tick_due = next_grid_point(loop.next_tick, tick_interval_secs(runtime));
    tick.tick_start_position = read_position(runtime);
    const PlaybackRange range = read_playback_range(runtime, loop.duration);
    tick.seek_in = range.seek_in;
    tick.seek_out = range.seek_out;
    tick.mode = range.mode;
    tick.loop_end = std::max(tick.seek_out, tick.seek_in);
    tick.target = std::min(tick.tick_start_position + frame_dur, tick.seek_out);
    if (loop.pending_target) tick.target = std::clamp(*loop.pending_target, tick.seek_in, tick.loop_end);
    loop.pending_target.reset();
    tick.cur_ts = tick.tick_start_position;
    const double loop_guard = std::clamp(2.5 * frame_dur, 0.02, 0.12);
    const bool stream = loop.is_prores && loop.prores_pull_reader_active;
    tick.seamless_loop = loop.prores_pull_reader_active && tick.mode == PlaybackMode::Loop &&
                         tick.seek_in <= loop_guard && tick.seek_out >= loop.duration - loop_guard;

    bool stop_after_frame = false;
    bool boundary_moved = false;
    if (!tick.seamless_loop && tick.target >= tick.seek_out - frame_dur) {
        if (forward_boundary_action(runtime, tick) == BoundaryOutcome::go_on) {
            boundary_moved = true;
        } else if (tick.target + 1e-9 < tick.seek_out && tick.tick_start_position + 1e-9 < tick.target) {
            // The last frame before the out point is still to be shown; stop after it.
            stop_after_frame = true;
        } else {
            stop_at_boundary(runtime, tick.mode);
            paced_command_wait(runtime, tick_due, WaitSide::forward);
            return;
        }
    }
    if (!boundary_moved) {
        if (!loop.prores_pull_reader_active) {
            player.seek_exact(tick.target);
            // The step's picture is normally decoded already; give the player a moment when it is not.
            sleep_until(LoopClock::now() + milliseconds(2));
        }
        {
            std::lock_guard lock(runtime.state_mutex);
            runtime.state.current_time = tick.target;
        }
        loop.last_ts = tick.target;
        tick.cur_ts = tick.target;
    } else if (!loop.prores_pull_reader_active) {
        sleep_until(LoopClock::now() + milliseconds(2));
    }

    collect_forward_prefetch(runtime);
    std::optional<VideoFrame> frame;
    if (stream) {
        frame = pull_forward_stream_frame(runtime, tick);
    } else {
        frame = player.copy_video_frame_for_item_time(tick.cur_ts, tick.cur_ts);
        // A picture left over from before the step is not this step's picture.
        if (frame && std::fabs(frame->timestamp() - tick.cur_ts) > frame_dur) frame.reset();
    }

    ForwardSchedulerState& forward = loop.forward;
    if (frame) {
        double ts = std::max(tick.cur_ts, 0.0);
        if (loop.prores_pull_reader_active && std::isfinite(frame->timestamp()) && frame->timestamp() >= 0.0) {
            ts = frame->timestamp();
        }
        frame->set_timestamp(ts);
        if (stream && loop.warm_start_depth > 0) {
            if (auto copy = frame->shallow_copy()) loop.recent_forward_frames.push_back(std::move(*copy));
            while (loop.recent_forward_frames.size() > loop.warm_start_depth) loop.recent_forward_frames.pop_front();
        }
        {
            std::lock_guard lock(runtime.state_mutex);
            runtime.state.current_time = ts;
            enqueue_accepted_frame(runtime.state, std::move(*frame), ts, loop.fps, LoopClock::now());
            if (stream) {
                const double eps = std::clamp(0.2 * frame_dur, 0.0005, 0.01);
                if (forward.last_accepted_ts && std::fabs(ts - *forward.last_accepted_ts) <= eps) {
                    if (forward.repeat_streak < UINT32_MAX) ++forward.repeat_streak;
                    const MonotonicInstant now = LoopClock::now();
                    if (forward.repeat_streak >= 3 && (!forward.diag_log_at || now - *forward.diag_log_at >= milliseconds(250))) {
                        common::log_info("[MetalVideoDecoder] ProRes forward repeat streak=" +
                                         std::to_string(forward.repeat_streak) + " ts=" + fixed_decimals(ts, 3) +
                                         "s chunk_len=" + std::to_string(forward.ready_frames.size()) + " prefetch_ready=" +
                                         std::to_string(forward.prefetch_ready ? forward.prefetch_ready->frames.size() : 0) +
                                         " prefetch_inflight=" + (forward.prefetch_in_flight ? "true" : "false") +
                                         " next_anchor=" + fixed_decimals(forward.next_anchor, 3) + "s");
                        forward.diag_log_at = now;
                    }
                    if (forward.repeat_streak >= 6) repeat_forced_wrap(runtime, tick, ts);
                } else {
                    forward.repeat_streak = 0;
                }
                forward.last_accepted_ts = ts;
            }
        }
        forward.empty_streak = 0;
        forward.diag_log_at.reset();
    } else {
        if (stream) {
            if (forward.empty_streak < UINT32_MAX) ++forward.empty_streak;
            const MonotonicInstant now = LoopClock::now();
            if (forward.empty_streak >= 2 && (!forward.diag_log_at || now - *forward.diag_log_at >= milliseconds(250))) {
                common::log_info("[MetalVideoDecoder] ProRes forward stall empty_streak=" +
                                 std::to_string(forward.empty_streak) + " target=" + fixed_decimals(tick.cur_ts, 3) +
                                 "s chunk_len=" + std::to_string(forward.ready_frames.size()) + " prefetch_ready=" +
                                 std::to_string(forward.prefetch_ready ? forward.prefetch_ready->frames.size() : 0) +
                                 " prefetch_inflight=" + (forward.prefetch_in_flight ? "true" : "false") +
                                 " prefetch_rx=" + (forward.prefetch_rx ? "true" : "false") +
                                 " next_anchor=" + fixed_decimals(forward.next_anchor, 3) +
                                 "s speed=" + fixed_decimals(loop.speed, 3));
                forward.diag_log_at = now;
            }
        } else {
            forward.empty_streak = 0;
            forward.diag_log_at.reset();
        }
        const double hold = tick.wrapped ? tick.cur_ts : tick.tick_start_position;
        {
            std::lock_guard lock(runtime.state_mutex);
            if (runtime.state.direction >= 0 && runtime.state.is_playing) runtime.state.current_time = hold;
        }
        loop.last_ts = hold;
    }
    if (stop_after_frame) stop_at_boundary(runtime, tick.mode);
    paced_command_wait(runtime, tick_due, WaitSide::forward);
}

void finish_reverse_at_in_point(LoopRuntime& runtime, const PlaybackRange& range) {
    DecoderLoopState& loop = runtime.loop;
    ClipPlayer& player = runtime.player;
    const double seek_in = range.seek_in;
    if (range.mode == PlaybackMode::Loop) {
        const double to = std::max(std::max(range.seek_out, seek_in) - frame_interval(runtime), seek_in);
        note_wrap(runtime, read_position(runtime), to);
        reset_reverse_scheduler(loop, to);
        loop.last_ts = to;
    } else if (range.mode == PlaybackMode::Bounce) {
        {
            std::lock_guard lock(runtime.state_mutex);
            runtime.state.direction = 1;
            clear_decoder_pending_keep_current(runtime.state);
            runtime.state.current_time = seek_in;
            runtime.state.last_reposition_at = LoopClock::now();
        }
        loop.last_ts = seek_in;
        loop.pending_target = seek_in;
        // Forward play after the bounce starts from the in point, whichever path plays it.
        player.seek_exact(seek_in);
        if (!should_use_manual_forward_path(loop.manual_forward_policy, loop.is_h26x, loop.is_prores, loop.speed)) {
            player.set_rate(loop.speed);
        }
    } else {
        stop_at_boundary(runtime, range.mode);
    }
}

void run_reverse_tick(LoopRuntime& runtime) {
    DecoderLoopState& loop = runtime.loop;
    if (loop.is_prores && loop.prores_pull_reader_active) {
        run_prores_reverse_tick(runtime);
        return;
    }
    ClipPlayer& player = runtime.player;
    if (player.rate() > 0.0f) player.pause();
    const double frame_dur = frame_interval(runtime);
    const LoopClock::time_point tick_due = next_grid_point(loop.reverse_next_due, tick_interval_secs(runtime));
    const double position = read_position(runtime);
    const PlaybackRange range = read_playback_range(runtime, loop.duration);
    const double seek_in = range.seek_in;
    const double tolerance = 0.5 * frame_dur;

    if (position <= seek_in + tolerance) {
        finish_reverse_at_in_point(runtime, range);
        paced_command_wait(runtime, tick_due, WaitSide::reverse);
        return;
    }

    // Clips outside the chunk scheduler decode the run of frames that ends
    // at the target right here and show it newest first.
    const double target = std::max(position - frame_dur, seek_in);
    std::deque<VideoFrame>& ready = loop.reverse.ready_frames;
    while (!ready.empty() && ready.back().timestamp() > target + tolerance) ready.pop_back();
    if (ready.empty()) {
        const int count = loop.reverse_tuning ? std::max(loop.reverse_tuning->chunk_size(), 2) : 12;
        auto chunk = build_prores_reverse_chunk(*runtime.args.output_format, runtime.args.path, true, count, 1, target, frame_dur, loop.duration);
        if (chunk) {
            for (VideoFrame& frame : *chunk) {
                if (frame.timestamp() <= target + tolerance) ready.push_back(std::move(frame));
            }
        } else if (common::should_emit_throttled_log("metal-video-reverse-chunk", milliseconds(250))) {
            common::log_warn("[MetalVideoDecoder] Reverse chunk at " + fixed_decimals(target, 3) +
                             "s failed: " + chunk.error());
        }
    }
    if (!ready.empty()) {
        VideoFrame frame = std::move(ready.back());
        ready.pop_back();
        const double ts = frame.timestamp();
        loop.last_ts = ts;
        present(runtime, std::move(frame), ts);
    }
    paced_command_wait(runtime, tick_due, WaitSide::reverse);
}

void paced_command_wait(LoopRuntime& runtime, LoopClock::time_point deadline, WaitSide side) {
    DecoderLoopState& loop = runtime.loop;
    for (;;) {
        const MonotonicInstant now = LoopClock::now();
        if (now >= deadline) return;
        DecoderCommand command;
        if (runtime.args.commands->try_receive(command) == ReceiveStatus::command) {
            const bool repositions = std::holds_alternative<DecoderPause>(command) ||
                                     std::holds_alternative<DecoderSeek>(command) ||
                                     std::holds_alternative<DecoderSetDirection>(command);
            const bool ignored = std::holds_alternative<DecoderPlay>(command) || std::holds_alternative<DecoderSetLoop>(command);
            const bool speed_change = std::holds_alternative<DecoderSetSpeed>(command);
            const bool was_manual =
                should_use_manual_forward_path(loop.manual_forward_policy, loop.is_h26x, loop.is_prores, loop.speed);
            if (!ignored) dispatch_decoder_command(runtime, std::move(command));
            if (repositions) return;
            const bool now_manual =
                should_use_manual_forward_path(loop.manual_forward_policy, loop.is_h26x, loop.is_prores, loop.speed);
            // A speed that hands playback back to the player ends the tick.
            if (speed_change && side == WaitSide::forward && was_manual && !now_manual) return;
        }
        const MonotonicInstant after = LoopClock::now();
        if (after >= deadline) return;
        // Commands are looked at every 2 ms; the last stretch is one
        // absolute-deadline sleep, which keeps pacing exact without spinning.
        if (deadline - after > milliseconds(2)) {
            sleep_until(after + milliseconds(2));
        } else {
            sleep_until(deadline);
            return;
        }
    }
}

}  // namespace metal_engine::video
