// Reverse playback of ProRes clips. A decoder only runs forward, so the
// loop shows runs of frames ("chunks") that end at the reverse position,
// newest first, one per tick. While one chunk is on show a prefetch worker
// decodes the next, older one, so the decoder thread rarely waits for the
// file; when no prefetched chunk fits, the chunk is built right here.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/logging.hpp"
#include "metal_engine/video/frame_queue.hpp"
#include "metal_engine/video/loop_runtime.hpp"
#include "metal_engine/video/reader_helpers.hpp"

namespace metal_engine::video {

namespace {

using std::chrono::milliseconds;

template <class T>
void saturating_increment(T& counter) {
    if (counter < std::numeric_limits<T>::max()) ++counter;
}

double seconds_since(MonotonicInstant start) {
    return std::chrono::duration<double>(LoopClock::now() - start).count();
}

void count(LoopRuntime& runtime, std::uint64_t ProResPrefetchCounts::*counter) {
    std::lock_guard lock(runtime.state_mutex);
    saturating_increment(runtime.state.prores_prefetch.*counter);
}

void log_debug_lazy(const auto& make_message) {
    if (common::log_enabled(common::LogLevel::debug)) common::log_debug(make_message());
}

// What one reverse tick works with, fixed at its start.
struct ReverseTick {
    double frame_interval = 1.0 / 60.0;
    double reverse_stride = 1.0;
    double paced_interval = 1.0 / 60.0;
    double tick_interval = 1.0 / 60.0;
    double anchor_tolerance = 1.0 / 120.0;
    PlaybackRange range;
    double end = 0.0;
};

// Starts a worker that builds the chunk ending at `anchor` and sends it on a
// channel of its own; false when no worker could be started.
bool start_prefetch(LoopRuntime& runtime, const ReverseTick& tick, double anchor, int frame_count,
                    std::int32_t stride, const char* reason, int threshold) {
    DecoderLoopState& loop = runtime.loop;
    ReverseSchedulerState& reverse = loop.reverse;
    if (loop.prefetch_workers == nullptr) return false;
    auto channel = std::make_shared<ReversePrefetchChannel>();
    const std::uint64_t generation = reverse.generation;
    const bool started = loop.prefetch_workers->start(
        "ov-rev-prefetch", channel->cancel_flag(),
        [channel, format = runtime.args.output_format, path = runtime.args.path, anchor, frame_count, stride, generation, interval = tick.frame_interval,
         duration = loop.duration, faults = runtime.reader_faults()](const std::atomic<bool>& cancelled) {
            ReversePrefetchResult result;
            result.generation = generation;
            result.anchor = anchor;
            result.stride = stride;
            run_prefetch_job(*channel, std::move(result), [&] {
                return build_prores_reverse_chunk(*format, path, true, frame_count, stride, anchor, interval, duration,
                                                  &cancelled, faults);
            });
        });
    if (!started) return false;
    // Starting over a worker in flight drops the older one's receiver.
    if (reverse.prefetch_rx) reverse.prefetch_rx->cancel();
    reverse.prefetch_rx = std::move(channel);
    reverse.prefetch_in_flight = true;
    count(runtime, &ProResPrefetchCounts::scheduled);
    saturating_increment(runtime.reverse_schedule_count);
    log_debug_lazy([&] {
        return "[MetalVideoDecoder] ProRes reverse prefetch schedule#" + std::to_string(runtime.reverse_schedule_count) +
               " anchor=" + fixed_decimals(anchor, 3) + "s stride=" + std::to_string(stride) +
               " count=" + std::to_string(frame_count) + " reason=" + reason +
               " remaining=" + std::to_string(reverse.ready_frames.size()) + " threshold=" + std::to_string(threshold);
    });
    return true;
}

// Takes a finished worker's result, if any, into the ready slots.
void receive_prefetch(LoopRuntime& runtime, const ReverseTick& tick) {
    ReverseSchedulerState& reverse = runtime.loop.reverse;
    if (!reverse.prefetch_rx) return;
    ReversePrefetchResult result;
    const auto polled = reverse.prefetch_rx->try_receive(result);
    if (polled == ReversePrefetchChannel::Poll::empty) return;
    reverse.prefetch_in_flight = false;
    reverse.prefetch_rx.reset();
    if (polled == ReversePrefetchChannel::Poll::closed) return;
    if (result.generation != reverse.generation) {
        log_debug_lazy([&] {
            return "[MetalVideoDecoder] ProRes reverse prefetch generation mismatch: ready_gen=" +
                   std::to_string(result.generation) + " current_gen=" + std::to_string(reverse.generation) +
                   " anchor=" + fixed_decimals(result.anchor, 3) + "s stride=" + std::to_string(result.stride);
        });
        return;
    }
    if (result.error || result.frames.empty()) {
        reverse.last_failed_anchor = result.anchor;
        saturating_increment(reverse.prefetch_failures);
        if (result.error) {
            common::log_info("[MetalVideoDecoder] ProRes reverse prefetch failed at anchor " +
                             fixed_decimals(result.anchor, 3) + "s stride=" + std::to_string(result.stride) +
                             " gen=" + std::to_string(result.generation) + ": " + *result.error);
        } else {
            log_debug_lazy([&] {
                return "[MetalVideoDecoder] ProRes reverse prefetch empty at anchor " + fixed_decimals(result.anchor, 3) +
                       "s stride=" + std::to_string(result.stride) + " gen=" + std::to_string(result.generation);
            });
        }
        return;
    }
    reverse.last_failed_anchor.reset();
    reverse.prefetch_failures = 0;
    ReversePrefetchChunk chunk{std::move(result.frames), result.anchor, std::max(result.build_secs, 0.0005),
                               std::max(result.prepare_secs, 0.0002), result.stride};
    count(runtime, &ProResPrefetchCounts::delivered);
    if (tick.range.mode == PlaybackMode::Loop && chunk.anchor >= tick.end - 2.0 * tick.anchor_tolerance) {
        reverse.wrap_prefetch_ready = std::move(chunk);
    } else {
        reverse.prefetch_ready = std::move(chunk);
    }
}

bool near(const std::optional<ReversePrefetchChunk>& chunk, double anchor, double tolerance) {
    return chunk && std::fabs(chunk->anchor - anchor) <= tolerance;
}

}  // namespace

void run_prores_reverse_tick(LoopRuntime& runtime) {
    DecoderLoopState& loop = runtime.loop;
    ReverseSchedulerState& reverse = loop.reverse;
    ClipPlayer& player = runtime.player;
    if (player.rate() > 0.0f) player.pause();

    // Pacing: the tick grid advances one stride of frames per tick.
    ReverseTick tick;
    tick.frame_interval = frame_interval(runtime);
    if (loop.reverse_tuning) {
        tick.reverse_stride = static_cast<double>(std::max(loop.reverse_tuning->update_reverse_stride(loop.speed), 1));
    }
    tick.paced_interval = playback_tuning::paced_frame_interval(tick.frame_interval, loop.speed);
    tick.tick_interval = std::clamp(tick.paced_interval * tick.reverse_stride, 0.001, 0.5);
    const LoopClock::time_point tick_due = next_grid_point(loop.reverse_next_due, tick.tick_interval);
    tick.anchor_tolerance = playback_tuning::prores_reverse_anchor_tolerance(tick.frame_interval);
    const double fi = tick.frame_interval;

    // Target and boundary.
    const double pos = read_position(runtime);
    tick.range = read_playback_range(runtime, loop.duration);
    const double seek_in = tick.range.seek_in;
    tick.end = std::max(tick.range.seek_out, seek_in);
    const double end = tick.end;
    const bool looping = tick.range.mode == PlaybackMode::Loop;
    const double target = std::max(pos - fi * tick.reverse_stride, seek_in);
    double seek = target;
    bool wrapped = false;
    if (target <= seek_in + tick.anchor_tolerance) {
        if (!looping) {
            finish_reverse_at_in_point(runtime, tick.range);
            paced_command_wait(runtime, tick_due, WaitSide::reverse);
            return;
        }
        // The wrap always goes to the out point: the position is at the in
        // point here, and an in point after the clip start must not read as
        // a place to wrap to.
        const MonotonicInstant now = LoopClock::now();
        const double wrap_to = std::max(end - tick.reverse_stride * fi, seek_in);
        common::log_info("[MetalVideoDecoder] ProRes reverse loop-wrap boundary hit: wrapping to seek_out/end=" +
                         fixed_decimals(wrap_to, 3) + "s from seek_in=" + fixed_decimals(seek_in, 3) + "s");
        player.seek_exact(wrap_to);
        {
            std::lock_guard lock(runtime.state_mutex);
            clear_decoder_pending_keep_current(runtime.state);
            runtime.state.current_time = wrap_to;
            runtime.state.last_reposition_at = now;
            note_loop_wrap_metrics(runtime.state, now, false, false, seek_in, wrap_to);
        }
        wrapped = true;
        reverse.burst_remaining = loop.prefetch_burst;
        loop.last_ts = wrap_to;
        seek = wrap_to;
    } else {
        {
            std::lock_guard lock(runtime.state_mutex);
            runtime.state.current_time = target;
        }
        loop.last_ts = target;
    }

    receive_prefetch(runtime, tick);

    if (!runtime.reverse_scheduler_logged) {
        common::log_info("[MetalVideoDecoder] ProRes reverse manual chunk scheduler active");
        common::log_info(
            "[MetalVideoDecoder] ProRes path verify: reverse uses AssetReader manual chunk path (legacy AVPlayer sync "
            "path disabled while playing)");
        runtime.reverse_scheduler_logged = true;
    }

    // Pull start, stride and discontinuity.
    const double pull_start = std::min(std::max(seek, seek_in), end);
    const auto stride = static_cast<std::int32_t>(std::lround(std::max(tick.reverse_stride, 1.0)));
    const double reverse_step = fi * std::max(tick.reverse_stride, 1.0);
    bool discontinuity = true;
    if (loop.last_pull_start && std::isfinite(*loop.last_pull_start) && *loop.last_pull_start >= 0.0) {
        const double previous = *loop.last_pull_start;
        discontinuity = pull_start + std::clamp(2.5 * reverse_step, 0.01, 1.2) < previous ||
                        pull_start > previous + std::clamp(6.0 * reverse_step, 0.05, 1.5);
    }
    const bool suppressed = reverse.warm_seeded && discontinuity;
    if (suppressed) {
        common::log_info("[MetalVideoDecoder] ProRes reverse discontinuity reset suppressed after direction-switch warm "
                         "handoff (pull_start=" +
                         fixed_decimals(pull_start, 3) + "s prev=" +
                         (loop.last_pull_start ? "Some(" + fixed_decimals(*loop.last_pull_start, 3) + ")" : "None") + ")");
    }
    reverse.warm_seeded = false;
    if (wrapped) {
        // The ready chunks stay: one prepared for the loop end serves at once.
        reverse.ready_frames.clear();
        reverse.next_anchor = end;
        reverse.empty_streak = 0;
        reverse.last_stall_log_at.reset();
        reverse.last_presented_ts.reset();
        reverse.repeat_streak = 0;
    } else if (discontinuity && !suppressed) {
        reset_reverse_scheduler(loop, 0.0);
    }
    loop.last_pull_start = pull_start;

    // Chunk size and the remaining length at which the next chunk is prefetched.
    int chunk_size = loop.reverse_tuning ? std::max(loop.reverse_tuning->chunk_size(), 2) : 24;
    if (reverse.burst_remaining > 0) {
        chunk_size = loop.megapixels >= 30.0 ? std::max(std::min(chunk_size, 24), 20) : std::max(std::min(chunk_size, 12), 8);
    }
    const double display_interval = std::max(tick.paced_interval * tick.reverse_stride, 1.0 / 240.0);
    const int dynamic = loop.reverse_tuning ? std::max(loop.reverse_tuning->dynamic_prefetch_threshold(display_interval), 4) : 4;
    const int threshold = std::max(dynamic, std::max(std::max(chunk_size - 6, 0), 6));
    const double near_failure = std::max(2.0 * tick.anchor_tolerance, 0.5 * fi);

    bool hit = false;
    bool miss = false;
    bool refreshed = false;
    double build_secs = 0.0;
    double prepare_secs = 0.0;
    if (reverse.ready_frames.empty()) {
        // Plan the chunk that ends where the position is going, and take a prefetched one that fits.
        const bool at_wrap = looping && reverse.next_anchor >= end - tick.anchor_tolerance && pull_start <= 1.5 * fi;
        const double base = reverse.next_anchor > 0.0 ? reverse.next_anchor : pull_start;
        const double request_anchor =
            at_wrap ? end
                    : std::max(playback_tuning::prores_normalized_reverse_anchor(looping, base, end, tick.anchor_tolerance),
                               seek_in);
        const double match_tolerance = std::max(reverse_step * std::max(threshold, 4), 2.0 * tick.anchor_tolerance);
        std::optional<ReversePrefetchChunk> candidate;
        if (near(reverse.prefetch_ready, request_anchor, match_tolerance)) candidate = std::move(reverse.prefetch_ready);
        reverse.prefetch_ready.reset();
        if (!candidate && reverse.wrap_prefetch_ready && reverse.wrap_prefetch_ready->anchor >= end - match_tolerance &&
            near(reverse.wrap_prefetch_ready, request_anchor, match_tolerance)) {
            candidate = std::move(reverse.wrap_prefetch_ready);
            reverse.wrap_prefetch_ready.reset();
        }

        const auto build_here = [&] {
            miss = true;
            count(runtime, &ProResPrefetchCounts::sync_builds);
            saturating_increment(runtime.reverse_sync_build_count);
            const MonotonicInstant started_at = LoopClock::now();
            auto built = build_prores_reverse_chunk(*runtime.args.output_format, runtime.args.path, true, chunk_size, std::max(stride, 1), request_anchor,
                                                    fi, loop.duration, nullptr, runtime.reader_faults());
            build_secs = seconds_since(started_at);
            prepare_secs = 0.0002;
            if (built) {
                reverse.ready_frames.assign(std::make_move_iterator(built->begin()), std::make_move_iterator(built->end()));
                refreshed = true;
                reverse.last_failed_anchor.reset();
                reverse.prefetch_failures = 0;
                log_debug_lazy([&] {
                    return "[MetalVideoDecoder] ProRes reverse chunk sync-build#" +
                           std::to_string(runtime.reverse_sync_build_count) + " anchor=" + fixed_decimals(request_anchor, 3) +
                           "s stride=" + std::to_string(std::max(stride, 1)) +
                           " frames=" + std::to_string(reverse.ready_frames.size()) + " pts=[" +
                           fixed_decimals(reverse.ready_frames.empty() ? request_anchor : reverse.ready_frames.front().timestamp(), 3) +
                           "s.." +
                           fixed_decimals(reverse.ready_frames.empty() ? request_anchor : reverse.ready_frames.back().timestamp(), 3) +
                           "s] build_ms=" + fixed_decimals(build_secs * 1000.0, 2);
                });
            } else if (looping) {
                // The next chunk is planned from the loop end.
                reverse.next_anchor = end;
                log_debug_lazy([&] {
                    return "[MetalVideoDecoder] ProRes reverse chunk empty at " + fixed_decimals(request_anchor, 3) +
                           "s; wrapping anchor to " + fixed_decimals(end, 3) + "s (" + built.error() + ")";
                });
            } else {
                common::log_warn("[MetalVideoDecoder] ProRes reverse chunk build failed at " +
                                 fixed_decimals(request_anchor, 3) + "s: " + built.error());
            }
        };

        if (candidate) {
            if (candidate->stride != stride) {
                log_debug_lazy([&] {
                    return "[MetalVideoDecoder] ProRes reverse prefetch reuse with stride mismatch: requested=" +
                           std::to_string(stride) + " ready=" + std::to_string(candidate->stride) +
                           " anchor=" + fixed_decimals(request_anchor, 3) + "s";
                });
            }
            build_secs = candidate->build_secs;
            prepare_secs = candidate->prepare_secs;
            reverse.ready_frames.assign(std::make_move_iterator(candidate->frames.begin()),
                                        std::make_move_iterator(candidate->frames.end()));
            hit = true;
            refreshed = true;
            count(runtime, &ProResPrefetchCounts::consumed);
            saturating_increment(runtime.reverse_consume_count);
            log_debug_lazy([&] {
                return "[MetalVideoDecoder] ProRes reverse chunk consume prefetch#" +
                       std::to_string(runtime.reverse_consume_count) + " request_anchor=" + fixed_decimals(request_anchor, 3) +
                       "s ready_anchor=" + fixed_decimals(candidate->anchor, 3) + "s stride=" +
                       std::to_string(candidate->stride) + " frames=" + std::to_string(reverse.ready_frames.size()) +
                       " build_ms=" + fixed_decimals(build_secs * 1000.0, 2) +
                       " prepare_ms=" + fixed_decimals(prepare_secs * 1000.0, 2);
            });
        } else if (reverse.prefetch_in_flight && reverse.empty_streak == 0) {
            // The first chunk is on its way: wait for it rather than build it twice.
        } else {
            const double bootstrap_anchor = std::max(request_anchor, seek_in);
            const bool repeat_failure = reverse.last_failed_anchor && reverse.prefetch_failures >= 1 &&
                                        std::fabs(*reverse.last_failed_anchor - bootstrap_anchor) <= near_failure;
            const bool asynchronous = reverse.burst_remaining > 0 || loop.megapixels >= 30.0;
            if (repeat_failure) {
                common::log_info("[MetalVideoDecoder] ProRes reverse bootstrap fallback: forcing sync-build at anchor " +
                                 fixed_decimals(bootstrap_anchor, 3) +
                                 "s after prefetch failures=" + std::to_string(reverse.prefetch_failures));
                build_here();
            } else if (asynchronous && start_prefetch(runtime, tick, bootstrap_anchor, chunk_size, std::max(stride, 1),
                                                      "bootstrap", threshold)) {
                reverse.next_anchor = bootstrap_anchor;
            } else {
                build_here();
            }
        }

        // Where the chunk after this one ends.
        if (!reverse.ready_frames.empty()) {
            const double oldest = std::max(reverse.ready_frames.front().timestamp(), seek_in);
            reverse.next_anchor = looping && oldest <= 2.5 * fi ? end : std::max(oldest - reverse_step, seek_in);
            if (refreshed && reverse.burst_remaining > 0) --reverse.burst_remaining;
        }
    }

    // Prefetch the next, older chunk while this one is on show. "hold" and
    // "clear" stop at the in point, so nothing lies beyond it to prefetch.
    if ((looping || tick.range.mode == PlaybackMode::Bounce) && !reverse.prefetch_in_flight &&
        !reverse.ready_frames.empty() &&
        (refreshed || reverse.ready_frames.size() <= static_cast<std::size_t>(threshold))) {
        const double refill_anchor = std::max(
            playback_tuning::prores_normalized_reverse_anchor(looping, std::max(reverse.next_anchor, seek_in), end,
                                                              tick.anchor_tolerance),
            seek_in);
        const double refill_tolerance = std::max(reverse_step * std::max(threshold, 4), 2.0 * tick.anchor_tolerance);
        const bool have_it = near(reverse.prefetch_ready, refill_anchor, refill_tolerance) ||
                             (reverse.wrap_prefetch_ready && reverse.wrap_prefetch_ready->anchor >= end - refill_tolerance &&
                              near(reverse.wrap_prefetch_ready, refill_anchor, refill_tolerance));
        const bool failed_there = reverse.last_failed_anchor && reverse.prefetch_failures >= 1 &&
                                  std::fabs(*reverse.last_failed_anchor - refill_anchor) <= near_failure;
        if (!have_it && !failed_there) {
            start_prefetch(runtime, tick, refill_anchor, chunk_size, std::max(stride, 1), refreshed ? "refill" : "threshold",
                           threshold);
        }
    }

    if (loop.reverse_tuning) {
        if (refreshed) loop.reverse_tuning->update_reverse_metrics(build_secs, prepare_secs, fi);
        if (hit) {
            loop.reverse_tuning->note_prefetch_hit();
        } else if (miss) {
            loop.reverse_tuning->note_prefetch_miss();
        }
        loop.reverse_tuning->apply_forecast_growth(static_cast<double>(loop.speed), fi);
    }

    if (!reverse.ready_frames.empty()) {
        VideoFrame frame = std::move(reverse.ready_frames.back());
        reverse.ready_frames.pop_back();
        const double own = frame.timestamp();
        const double ts = std::isfinite(own) && own >= 0.0 ? own : std::max(seek, 0.0);
        frame.set_timestamp(ts);
        {
            std::lock_guard lock(runtime.state_mutex);
            runtime.state.current_time = ts;
            enqueue_accepted_frame(runtime.state, std::move(frame), ts, loop.fps, LoopClock::now());
        }
        // The same frame again and again at the loop start: the playhead is stuck there.
        const double repeat_tolerance = std::clamp(0.2 * fi, 0.0005, 0.01);
        if (reverse.last_presented_ts && std::fabs(*reverse.last_presented_ts - ts) <= repeat_tolerance) {
            saturating_increment(reverse.repeat_streak);
            const MonotonicInstant now = LoopClock::now();
            if (reverse.repeat_streak >= 3 &&
                (!reverse.last_stall_log_at || now - *reverse.last_stall_log_at >= milliseconds(250))) {
                log_debug_lazy([&] {
                    return "[MetalVideoDecoder] ProRes reverse repeat streak=" + std::to_string(reverse.repeat_streak) +
                           " ts=" + fixed_decimals(ts, 3) + "s chunk_len=" + std::to_string(reverse.ready_frames.size()) +
                           " prefetch_ready=" +
                           std::to_string(reverse.prefetch_ready ? reverse.prefetch_ready->frames.size() : 0) +
                           " prefetch_inflight=" + (reverse.prefetch_in_flight ? "true" : "false") +
                           " next_anchor=" + fixed_decimals(reverse.next_anchor, 3) + "s";
                });
                reverse.last_stall_log_at = now;
            }
            if (reverse.repeat_streak >= 6 && looping && ts <= seek_in + 1.25 * fi) {
                common::log_info("[MetalVideoDecoder] ProRes reverse repeat near loop boundary; forcing wrap to seek_out=" +
                                 fixed_decimals(end, 3) + "s");
                reset_reverse_scheduler(loop, std::max(end, 0.0));
                loop.last_pull_start = end;
            }
        } else {
            reverse.repeat_streak = 0;
        }
        reverse.last_presented_ts = ts;
        reverse.empty_streak = 0;
        reverse.last_stall_log_at.reset();
        paced_command_wait(runtime, tick_due, WaitSide::reverse);
        return;
    }

    // No frame: the position stays where the tick found it (or at the wrap target).
    const bool waiting_for_first = reverse.prefetch_in_flight && reverse.ready_frames.empty();
    if (waiting_for_first) {
        reverse.empty_streak = 0;
    } else {
        saturating_increment(reverse.empty_streak);
        const MonotonicInstant now = LoopClock::now();
        if (reverse.empty_streak >= 2 && (!reverse.last_stall_log_at || now - *reverse.last_stall_log_at >= milliseconds(250))) {
            log_debug_lazy([&] {
                return "[MetalVideoDecoder] ProRes reverse stall empty_streak=" + std::to_string(reverse.empty_streak) +
                       " seek=" + fixed_decimals(seek, 3) + "s chunk_len=" + std::to_string(reverse.ready_frames.size()) +
                       " prefetch_ready=" +
                       std::to_string(reverse.prefetch_ready ? reverse.prefetch_ready->frames.size() : 0) +
                       " prefetch_inflight=" + (reverse.prefetch_in_flight ? "true" : "false") +
                       " prefetch_rx=" + (reverse.prefetch_rx ? "true" : "false") +
                       " next_anchor=" + fixed_decimals(reverse.next_anchor, 3) + "s stride=" + std::to_string(stride) +
                       " speed=" + fixed_decimals(loop.speed, 3);
            });
            reverse.last_stall_log_at = now;
        }
    }
    const double hold = wrapped ? seek : pos;
    {
        std::lock_guard lock(runtime.state_mutex);
        if (runtime.state.direction < 0 && runtime.state.is_playing) runtime.state.current_time = hold;
    }
    loop.last_ts = hold;
    if (waiting_for_first) {
        // A prefetch is being built and nothing can be shown yet: look again shortly.
        const auto wait = milliseconds(static_cast<int>(std::clamp(tick.tick_interval * 250.0, 2.0, 8.0)));
        loop.reverse_next_due = LoopClock::now() + wait;
        sleep_until(LoopClock::now() + wait);
        return;
    }
    paced_command_wait(runtime, tick_due, WaitSide::reverse);
}

}  // namespace metal_engine::video
