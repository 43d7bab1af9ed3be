#include "metal_engine/video/forward_stream.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/logging.hpp"
#include "metal_engine/video/frame_queue.hpp"
#include "metal_engine/video/reader_helpers.hpp"

namespace metal_engine::video {

namespace {

// The reader's status once it has read to the end of its file.
constexpr std::int64_t kReaderCompleted = 2;

template <class T>
void saturating_increment(T& counter) {
    if (counter < std::numeric_limits<T>::max()) ++counter;
}

double seconds_since(MonotonicInstant start) {
    return std::chrono::duration<double>(LoopClock::now() - start).count();
}

// How early the second reader is opened before the loop end.
double handoff_lead(const LoopRuntime& runtime, double frame_dur) {
    return runtime.loop.megapixels >= 30.0 ? std::clamp(32.0 * frame_dur, 0.28, 1.2)
                                           : std::clamp(22.0 * frame_dur, 0.18, 0.9);
}

// How close to the loop end the stream wrap and the forced restart act.
double wrap_guard(double frame_dur) { return std::clamp(1.5 * frame_dur, 0.02, 0.12); }

// How close a prefetched chunk must start to the in point to serve a restart.
double ready_window(double frame_dur, double fps1) {
    return std::max(3.0 * frame_dur, std::clamp(1.5 / fps1, 0.01, 0.12));
}

struct RestartCounts {
    int restart_frames;
    int seed_base;
};

// Bigger pictures and higher rates need longer runs to cover one build.
RestartCounts restart_counts(double megapixels, double fps) {
    if (megapixels >= 30.0) return fps >= 55.0 ? RestartCounts{24, 48} : RestartCounts{16, 32};
    if (megapixels >= 8.0) return RestartCounts{14, 28};
    return RestartCounts{16, 24};
}

int seed_frames(int seed_base, float speed) {
    const double scaled = std::round(seed_base * std::max(static_cast<double>(speed), 0.25));
    return static_cast<int>(std::clamp(scaled, 14.0, 64.0));
}

void clear_fetch_marks(DecoderLoopState& loop) {
    loop.last_fetch_at.reset();
    loop.last_accepted_pts.reset();
}

// The position moved to the in point: the frame on screen stays, the queued
// ones go, and the wrap is counted.
void book_wrap(LoopRuntime& runtime, const ForwardTick& tick, MonotonicInstant at) {
    {
        std::lock_guard lock(runtime.state_mutex);
        clear_decoder_pending_keep_current(runtime.state);
        runtime.state.current_time = tick.seek_in;
        runtime.state.last_reposition_at = at;
        note_loop_wrap_metrics(runtime.state, at, false, false, tick.seek_out, tick.seek_in);
    }
    runtime.loop.last_ts = tick.seek_in;
    clear_fetch_marks(runtime.loop);
}

void prepare_loop_handoff_reader(LoopRuntime& runtime, const ForwardTick& tick) {
    DecoderLoopState& loop = runtime.loop;
    ForwardSchedulerState& forward = loop.forward;
    if (tick.mode != PlaybackMode::Loop || !(tick.seek_out > tick.seek_in) || forward.wrap_reader) return;
    const double remaining = std::max(tick.loop_end - tick.pull_start, 0.0);
    if (remaining > handoff_lead(runtime, tick.frame_dur)) return;
    // The reader the last hand-over replaced is moved to the in point rather
    // than a new one opened: its decoder and picture pool are kept.
    if (forward.spare_reader && forward.spare_reader->rewind_to(tick.seek_in, loop.duration)) {
        forward.wrap_reader = std::move(forward.spare_reader);
        return;
    }
    forward.spare_reader.reset();
    // Opening reads the file: no lock is held here. None: the next tick tries again.
    forward.wrap_reader =
        FallbackAssetVideoReader::create(*runtime.args.output_format, runtime.args.path, true, tick.seek_in, loop.duration,
                                         runtime.reader_faults());
}

std::optional<VideoFrame> stream_loop_wrap(LoopRuntime& runtime, ForwardTick& tick) {
    DecoderLoopState& loop = runtime.loop;
    ForwardSchedulerState& forward = loop.forward;
    if (std::max(tick.loop_end - wrap_guard(tick.frame_dur), tick.seek_in) > tick.pull_start) return std::nullopt;
    bool switched = false;
    const char* kind = "restart";
    if (forward.wrap_reader) {
        forward.spare_reader = std::move(forward.stream_reader);
        forward.stream_reader = std::move(forward.wrap_reader);
        forward.stream_reader_rewind_pending = false;
        switched = true;
        kind = "handoff";
    } else {
        if (forward.stream_reader) switched = forward.stream_reader->rewind_to(tick.seek_in, loop.duration);
        forward.stream_reader_rewind_pending = false;
        if (!switched) {
            forward.stream_reader = FallbackAssetVideoReader::create(*runtime.args.output_format, runtime.args.path, true,
                                                                     tick.seek_in, loop.duration, runtime.reader_faults());
            switched = forward.stream_reader != nullptr;
        }
    }
    if (!switched) return std::nullopt;
    saturating_increment(runtime.stream_loop_wrap_count);
    common::log_info(std::string("[MetalVideoDecoder] ProRes forward stream loop-wrap ") + kind + "#" +
                     std::to_string(runtime.stream_loop_wrap_count) + " at seek_in=" + fixed_decimals(tick.seek_in, 3) +
                     "s");
    loop.last_pull_start = tick.seek_in;
    while (auto frame = forward.stream_reader->pull_next_frame(tick.seek_in)) {
        const double t = std::isfinite(frame->timestamp()) && frame->timestamp() >= 0.0 ? frame->timestamp() : tick.seek_in;
        if (t + tick.early_slack < tick.seek_in) continue;
        tick.handoff_frame = true;
        return frame;
    }
    return std::nullopt;
}

void book_loop_handoff(LoopRuntime& runtime, ForwardTick& tick) {
    const MonotonicInstant at = LoopClock::now();
    common::log_info("[MetalVideoDecoder] ProRes forward loop-wrap handoff consumed without EOF stall at seek_in=" +
                     fixed_decimals(tick.seek_in, 3) + "s");
    tick.cur_ts = tick.seek_in;
    tick.wrapped = true;
    book_wrap(runtime, tick, at);
    runtime.loop.forward_loop_wrap_handoff = true;
}

void start_forward_prefetch(LoopRuntime& runtime, const ForwardTick& tick, double anchor, int count) {
    DecoderLoopState& loop = runtime.loop;
    ForwardSchedulerState& forward = loop.forward;
    if (loop.prefetch_workers == nullptr) return;
    auto channel = std::make_shared<ForwardPrefetchChannel>();
    const bool started = loop.prefetch_workers->start(
        "ov-fwd-prefetch", channel->cancel_flag(),
        [channel, format = runtime.args.output_format, path = runtime.args.path, anchor, count,
         generation = forward.generation, interval = tick.frame_dur, duration = loop.duration,
         end = tick.loop_end, faults = runtime.reader_faults()](const std::atomic<bool>& cancelled) {
            ForwardPrefetchResult result;
            result.generation = generation;
            result.anchor = anchor;
            run_prefetch_job(*channel, std::move(result), [&] {
                return build_prores_forward_chunk(*format, path, true, count, anchor, interval, duration, end,
                                                  &cancelled, faults);
            });
        });
    if (!started) return;
    forward.prefetch_rx = std::move(channel);
    forward.prefetch_in_flight = true;
    saturating_increment(runtime.forward_schedule_count);
    common::log_info("[MetalVideoDecoder] ProRes forward prefetch schedule#" +
                     std::to_string(runtime.forward_schedule_count) + " anchor=" + fixed_decimals(anchor, 3) +
                     "s count=" + std::to_string(count) +
                     " reason=loop-wrap-seed remaining=" + std::to_string(forward.ready_frames.size()));
}

std::optional<VideoFrame> forced_loop_restart(LoopRuntime& runtime, ForwardTick& tick) {
    DecoderLoopState& loop = runtime.loop;
    const MonotonicInstant eof_at = LoopClock::now();
    common::log_info("[MetalVideoDecoder] ProRes forward loop-wrap EOF reached at " + fixed_decimals(tick.cur_ts, 3) +
                     "s; forcing chunk restart at seek_in=" + fixed_decimals(tick.seek_in, 3) + "s");
    std::optional<ForwardPrefetchChunk> ready = std::move(loop.forward.prefetch_ready);
    if (ready && std::fabs(ready->anchor - tick.seek_in) > ready_window(tick.frame_dur, tick.fps1)) ready.reset();
    // The stream reader is kept to be moved back, as at every wrap.
    restart_forward_stream(loop, std::max(tick.seek_in, 0.0));
    loop.last_pull_start = tick.seek_in;
    ForwardSchedulerState& forward = loop.forward;
    if (ready) {
        forward.ready_frames.assign(std::make_move_iterator(ready->frames.begin()),
                                    std::make_move_iterator(ready->frames.end()));
        saturating_increment(runtime.forward_consume_count);
        common::log_info("[MetalVideoDecoder] ProRes forward loop-wrap consume prefetch#" +
                         std::to_string(runtime.forward_consume_count) + " anchor=" + fixed_decimals(tick.seek_in, 3) +
                         "s frames=" + std::to_string(forward.ready_frames.size()) +
                         " build_ms=" + fixed_decimals(1000.0 * std::max(ready->build_secs, 0.0005), 2) +
                         " prepare_ms=" + fixed_decimals(1000.0 * std::max(ready->prepare_secs, 0.0002), 2));
    } else {
        const RestartCounts counts = restart_counts(loop.megapixels, loop.fps);
        // Built on the decoder thread: a short run bounds the stall.
        auto built = build_prores_forward_chunk(*runtime.args.output_format, runtime.args.path, true,
                                                counts.restart_frames, tick.seek_in, tick.frame_dur, loop.duration,
                                                tick.loop_end, nullptr, runtime.reader_faults());
        if (built) {
            forward.ready_frames.assign(std::make_move_iterator(built->begin()), std::make_move_iterator(built->end()));
        }
    }
    if (!forward.ready_frames.empty()) {
        const double last = forward.ready_frames.back().timestamp();
        double next = std::min(std::max(std::isfinite(last) ? last : tick.seek_in, tick.seek_in) + tick.frame_dur,
                               tick.loop_end);
        if (next >= tick.seek_out - 0.5 * tick.frame_dur) next = tick.seek_in;
        forward.next_anchor = next;
    }
    if (forward.ready_frames.empty()) return std::nullopt;
    VideoFrame frame = std::move(forward.ready_frames.front());
    forward.ready_frames.pop_front();
    common::log_info("[MetalVideoDecoder] ProRes forward loop-wrap restart delivered first frame at seek_in=" +
                     fixed_decimals(tick.seek_in, 3) + "s");
    tick.cur_ts = tick.seek_in;
    tick.wrapped = true;
    book_wrap(runtime, tick, eof_at);
    loop.forward_loop_wrap_handoff = true;
    if (tick.mode == PlaybackMode::Loop && !forward.prefetch_ready && !forward.prefetch_in_flight &&
        !forward.ready_frames.empty()) {
        const double anchor = std::min(std::max(forward.next_anchor, tick.seek_in), tick.loop_end);
        start_forward_prefetch(runtime, tick, anchor,
                               seed_frames(restart_counts(loop.megapixels, loop.fps).seed_base, loop.speed));
    }
    return frame;
}

}  // namespace

BoundaryOutcome forward_boundary_action(LoopRuntime& runtime, ForwardTick& tick) {
    DecoderLoopState& loop = runtime.loop;
    if (tick.mode == PlaybackMode::Loop) {
        const MonotonicInstant boundary_at = LoopClock::now();
        common::log_info("[MetalVideoDecoder] ProRes forward loop-wrap boundary hit: wrapping to seek_in=" +
                         fixed_decimals(tick.seek_in, 3) + "s from seek_out=" + fixed_decimals(tick.seek_out, 3) + "s");
        if (!loop.prores_pull_reader_active) runtime.player.seek_exact(tick.seek_in);
        book_wrap(runtime, tick, boundary_at);
        if (loop.is_prores) loop.last_pull_start.reset();
        tick.cur_ts = tick.seek_in;
        tick.wrapped = true;
        return BoundaryOutcome::go_on;
    }
    if (tick.mode == PlaybackMode::Bounce) {
        const double pos = std::max(tick.seek_out - tick.frame_dur, tick.seek_in);
        const bool pull = loop.is_prores && loop.prores_pull_reader_active;
        {
            std::lock_guard lock(runtime.state_mutex);
            runtime.state.direction = -1;
            if (pull) {
                clear_decoder_pending_keep_current(runtime.state);
            } else {
                clear_decoder_pending_queue(runtime.state, QueueClearReason::DirectionChange);
            }
            runtime.state.current_time = pos;
            runtime.state.last_reposition_at = LoopClock::now();
        }
        clear_fetch_marks(loop);
        if (loop.is_prores) {
            const double anchor = std::max(pos, 0.0);
            reset_reverse_scheduler(loop, anchor);
            // The forward stream stays open for this tick, which still shows
            // the frame at the turn: its reader already stands there, while
            // one opened afresh at a millisecond-rounded start would give the
            // frame before it. The next tick, a reverse one, closes it.
            loop.forward_loop_wrap_handoff = false;
            loop.reverse.burst_remaining = loop.prefetch_burst;
            if (loop.prores_pull_reader_active) warm_handoff(loop, runtime.context, anchor);
        }
        runtime.player.pause();
        loop.last_ts = pos;
        tick.cur_ts = pos;
        return BoundaryOutcome::go_on;
    }
    return BoundaryOutcome::stop_tick;
}

void collect_forward_prefetch(LoopRuntime& runtime) {
    ForwardSchedulerState& forward = runtime.loop.forward;
    if (!forward.prefetch_rx) return;
    ForwardPrefetchResult result;
    const auto polled = forward.prefetch_rx->try_receive(result);
    if (polled == ForwardPrefetchChannel::Poll::empty) return;
    forward.prefetch_in_flight = false;
    forward.prefetch_rx.reset();
    if (polled == ForwardPrefetchChannel::Poll::closed || result.generation != forward.generation) return;
    if (result.error) {
        common::log_warn("[MetalVideoDecoder] ProRes forward prefetch failed at anchor " + fixed_decimals(result.anchor, 3) +
                         "s gen=" + std::to_string(result.generation) + ": " + *result.error);
        return;
    }
    if (result.frames.empty()) return;
    forward.prefetch_ready = ForwardPrefetchChunk{std::move(result.frames), result.anchor,
                                                  std::max(result.build_secs, 0.0005),
                                                  std::max(result.prepare_secs, 0.0002)};
}

std::optional<VideoFrame> pull_forward_stream_frame(LoopRuntime& runtime, ForwardTick& tick) {
    DecoderLoopState& loop = runtime.loop;
    const double fps1 = tick.fps1;
    tick.pull_start = std::min(std::max(tick.cur_ts, tick.seek_in), tick.loop_end);
    const double pull_start = tick.pull_start;
    bool discontinuity = true;
    if (loop.last_pull_start && std::isfinite(*loop.last_pull_start) && *loop.last_pull_start >= 0.0) {
        const double previous = *loop.last_pull_start;
        discontinuity = pull_start + std::clamp(2.0 / fps1, 0.01, 0.12) < previous ||
                        pull_start > previous + std::clamp(6.0 / fps1, 0.22, 0.8);
    }
    const bool suppressed = discontinuity && loop.forward_loop_wrap_handoff && tick.seamless_loop &&
                            pull_start <= tick.seek_in + std::clamp(3.0 / fps1, 0.045, 0.22);
    if (suppressed) {
        common::log_info("[MetalVideoDecoder] ProRes forward discontinuity reset suppressed after loop handoff (pull_start=" +
                         fixed_decimals(pull_start, 3) + "s seek_in=" + fixed_decimals(tick.seek_in, 3) + "s)");
    }
    const bool reset = discontinuity && !suppressed;
    if (discontinuity) loop.forward_loop_wrap_handoff = false;
    // A jump keeps the stream's reader and moves it, as a loop pass does.
    if (tick.wrapped || reset) restart_forward_stream(loop, std::max(pull_start, 0.0));
    loop.last_pull_start = pull_start;
    if (!runtime.stream_scheduler_logged) {
        common::log_info("[MetalVideoDecoder] ProRes forward stream scheduler active (AssetReader continuous mode)");
        runtime.stream_scheduler_logged = true;
    }
    if (!runtime.stream_path_verify_logged) {
        common::log_info(
            "[MetalVideoDecoder] ProRes path verify: forward uses AssetReader stream path (continuous reader; legacy "
            "AVPlayer sync path disabled while playing)");
        runtime.stream_path_verify_logged = true;
    }
    ForwardSchedulerState& forward = loop.forward;
    if (forward.stream_reader && forward.stream_reader_rewind_pending) {
        forward.stream_reader_rewind_pending = false;
        // Seeking reads the file, as opening does: no lock is held here.
        if (!forward.stream_reader->rewind_to(pull_start, loop.duration)) forward.stream_reader.reset();
    }
    if (!forward.stream_reader) {
        forward.stream_reader =
            FallbackAssetVideoReader::create(*runtime.args.output_format, runtime.args.path, true, pull_start, loop.duration,
                                             runtime.reader_faults());
        if (forward.stream_reader) {
            saturating_increment(runtime.stream_restart_count);
            common::log_info("[MetalVideoDecoder] ProRes forward stream restart#" +
                             std::to_string(runtime.stream_restart_count) + " at " + fixed_decimals(pull_start, 3) +
                             "s (init)");
        }
    }
    prepare_loop_handoff_reader(runtime, tick);

    std::optional<VideoFrame> frame;
    if (forward.stream_reader) {
        const double end_limit = tick.loop_end + tick.early_slack;
        while (auto pulled = forward.stream_reader->pull_next_frame(pull_start)) {
            double t = pulled->timestamp();
            if (!(std::isfinite(t) && t >= 0.0)) t = pull_start;
            if (t + tick.early_slack < pull_start) continue;
            if (t <= end_limit) frame = std::move(pulled);
            break;
        }
    }
    // A stream that has read its file to the end before the loop end (a clip
    // whose sound outlasts its picture, or a file cut short) is at the end of
    // what can be shown: the loop goes on from the in point there instead of
    // waiting for pictures that never come.
    if (!frame && forward.stream_reader && forward.stream_reader->status() == kReaderCompleted &&
        pull_start < tick.loop_end) {
        tick.loop_end = std::max(pull_start, tick.seek_in);
    }
    if (!frame && tick.mode == PlaybackMode::Loop) frame = stream_loop_wrap(runtime, tick);
    if (frame) {
        const double own = frame->timestamp();
        const double t = std::isfinite(own) && own >= 0.0 ? own : pull_start;
        double next = std::min(std::max(t, tick.seek_in) + tick.frame_dur, tick.loop_end);
        if (tick.mode == PlaybackMode::Loop && next >= tick.seek_out - 0.5 * tick.frame_dur) next = tick.seek_in;
        forward.next_anchor = next;
        if (tick.handoff_frame) book_loop_handoff(runtime, tick);
        return frame;
    }
    if (tick.seamless_loop && tick.cur_ts >= std::max(tick.loop_end - wrap_guard(tick.frame_dur), tick.seek_in)) {
        return forced_loop_restart(runtime, tick);
    }
    return std::nullopt;
}

void repeat_forced_wrap(LoopRuntime& runtime, const ForwardTick& tick, double ts) {
    if (tick.mode != PlaybackMode::Loop || !tick.seamless_loop || ts < tick.seek_out - 1.25 * tick.frame_dur) return;
    DecoderLoopState& loop = runtime.loop;
    common::log_info("[MetalVideoDecoder] ProRes forward repeat near loop boundary; forcing wrap to seek_in=" +
                     fixed_decimals(tick.seek_in, 3) + "s");
    loop.pending_target = tick.seek_in;
    restart_forward_stream(loop, std::max(tick.seek_in, 0.0));
    loop.last_pull_start = tick.seek_in;
}

}  // namespace metal_engine::video
