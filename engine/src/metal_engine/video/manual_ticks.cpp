// The two paths on which the loop steps the clip by hand on a tick grid:
// forward (ProRes from a continuous reader, other clips by stepping the
// paused player) and reverse (runs of frames decoded before the position,
// shown newest first). Both end in the paced command wait.
#include <algorithm>
#include <cmath>

#include "common/logging.hpp"
#include "metal_engine/video/audio_policy.hpp"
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

// The ProRes forward stream: one continuous reader, reopened only on a jump.
std::optional<VideoFrame> pull_stream_frame(LoopRuntime& runtime, double cur_ts, double seek_in, double loop_end,
                                            bool wrapped) {
    DecoderLoopState& loop = runtime.loop;
    const double fps1 = std::max(loop.fps, 1.0);
    const double pull_start = std::min(std::max(cur_ts, seek_in), loop_end);
    bool discontinuity = true;
    if (loop.last_pull_start && std::isfinite(*loop.last_pull_start) && *loop.last_pull_start >= 0.0) {
        const double previous = *loop.last_pull_start;
        discontinuity = pull_start + std::clamp(2.0 / fps1, 0.01, 0.12) < previous ||
                        pull_start > previous + std::clamp(6.0 / fps1, 0.22, 0.8);
    }
    if (wrapped || discontinuity) restart_forward_stream(loop, std::max(pull_start, 0.0));
    loop.last_pull_start = pull_start;
    if (!runtime.stream_scheduler_logged) {
        common::log_info("[MetalVideoDecoder] ProRes forward stream scheduler active (AssetReader continuous mode)");
        runtime.stream_scheduler_logged = true;
    }
    if (loop.forward.stream_reader && loop.forward.stream_reader_rewind_pending) {
        loop.forward.stream_reader_rewind_pending = false;
        // Seeking reads the file, as opening does: no lock is held here.
        if (!loop.forward.stream_reader->rewind_to(pull_start, loop.duration)) loop.forward.stream_reader.reset();
    }
    if (!loop.forward.stream_reader) {
        // Opening reads the file: no lock is held here.
        loop.forward.stream_reader = FallbackAssetVideoReader::create(*runtime.args.output_format, runtime.args.path, true, pull_start, loop.duration);
        if (loop.forward.stream_reader) {
            ++runtime.stream_restart_count;
            common::log_info("[MetalVideoDecoder] ProRes forward stream restart#" +
                             std::to_string(runtime.stream_restart_count) + " at " + fixed_decimals(pull_start, 3) +
                             "s (init)");
        }
    }
    if (!loop.forward.stream_reader) return std::nullopt;
    const double early_slack = std::clamp(1.5 / fps1, 0.004, 0.09);
    const double end_limit = loop_end + early_slack;
    while (auto frame = loop.forward.stream_reader->pull_next_frame(pull_start)) {
        double t = frame->timestamp();
        if (!(std::isfinite(t) && t >= 0.0)) t = pull_start;
        if (t + early_slack < pull_start) continue;
        if (t <= end_limit) return frame;
        return std::nullopt;
    }
    return std::nullopt;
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
    const double frame_dur = frame_interval(runtime);
    const LoopClock::time_point tick_due = next_grid_point(loop.next_tick, tick_interval_secs(runtime));
    const double start_position = read_position(runtime);
    const PlaybackRange range = read_playback_range(runtime, loop.duration);
    const double seek_in = range.seek_in;
    const double seek_out = range.seek_out;
    const double loop_end = std::max(seek_out, seek_in);
    double target = std::min(start_position + frame_dur, seek_out);
    if (loop.pending_target) target = std::clamp(*loop.pending_target, seek_in, loop_end);
    loop.pending_target.reset();
    double cur_ts = start_position;
    bool wrapped = false;
    const double loop_guard = std::clamp(2.5 * frame_dur, 0.02, 0.12);
    const bool seamless_loop = loop.prores_pull_reader_active && range.mode == PlaybackMode::Loop &&
                               seek_in <= loop_guard && seek_out >= loop.duration - loop_guard;

    bool stop_after_frame = false;
    if (!seamless_loop && target >= seek_out - frame_dur) {
        if (range.mode == PlaybackMode::Loop) {
            note_wrap(runtime, start_position, seek_in);
            restart_forward_stream(loop, std::max(seek_in, 0.0));
            target = seek_in;
            wrapped = true;
        } else if (range.mode == PlaybackMode::Bounce) {
            const double bounce_at = std::max(seek_out - 1.0 / std::max(loop.fps, 1e-9), seek_in);
            {
                std::lock_guard lock(runtime.state_mutex);
                runtime.state.direction = -1;
                clear_decoder_pending_queue(runtime.state, QueueClearReason::DirectionChange);
                runtime.state.current_time = bounce_at;
                runtime.state.last_reposition_at = LoopClock::now();
            }
            loop.last_ts = bounce_at;
            paced_command_wait(runtime, tick_due, WaitSide::forward);
            return;
        } else if (target + 1e-9 < seek_out && start_position + 1e-9 < target) {
            // The last frame before the out point is still to be shown; stop after it.
            stop_after_frame = true;
        } else {
            stop_at_boundary(runtime, range.mode);
            paced_command_wait(runtime, tick_due, WaitSide::forward);
            return;
        }
    }
    if (!loop.prores_pull_reader_active) {
        player.seek_exact(target);
        // The step's picture is normally decoded already; give the player a moment when it is not.
        sleep_until(LoopClock::now() + milliseconds(2));
    }
    {
        std::lock_guard lock(runtime.state_mutex);
        runtime.state.current_time = target;
    }
    loop.last_ts = target;
    cur_ts = target;

    std::optional<VideoFrame> frame;
    if (loop.prores_pull_reader_active) {
        frame = pull_stream_frame(runtime, cur_ts, seek_in, loop_end, wrapped);
        if (!frame && seamless_loop && range.mode == PlaybackMode::Loop && cur_ts >= loop_end - 2.0 * frame_dur) {
            // The stream ran out at the end of a whole-clip loop: continue from the start.
            note_wrap(runtime, cur_ts, seek_in);
            wrapped = true;
            cur_ts = seek_in;
            loop.last_ts = seek_in;
            frame = pull_stream_frame(runtime, cur_ts, seek_in, loop_end, true);
        }
    } else {
        frame = player.copy_video_frame_for_item_time(cur_ts, cur_ts);
        // A picture left over from before the step is not this step's picture.
        if (frame && std::fabs(frame->timestamp() - cur_ts) > frame_dur) frame.reset();
    }

    if (frame) {
        double ts = std::max(cur_ts, 0.0);
        if (loop.prores_pull_reader_active && std::isfinite(frame->timestamp()) && frame->timestamp() >= 0.0) {
            ts = frame->timestamp();
        }
        frame->set_timestamp(ts);
        if (loop.prores_pull_reader_active && loop.warm_start_depth > 0) {
            if (auto copy = frame->shallow_copy()) loop.recent_forward_frames.push_back(std::move(*copy));
            while (loop.recent_forward_frames.size() > loop.warm_start_depth) loop.recent_forward_frames.pop_front();
        }
        present(runtime, std::move(*frame), ts);
    } else {
        const double hold = wrapped ? cur_ts : start_position;
        {
            std::lock_guard lock(runtime.state_mutex);
            if (runtime.state.direction >= 0 && runtime.state.is_playing) runtime.state.current_time = hold;
        }
        loop.last_ts = hold;
    }
    if (stop_after_frame) stop_at_boundary(runtime, range.mode);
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
