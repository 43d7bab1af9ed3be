#include "metal_engine/video/decoder_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/logging.hpp"
#include "metal_engine/video/audio_policy.hpp"
#include "metal_engine/video/forward_scheduler.hpp"
#include "metal_engine/video/frame_queue.hpp"
#include "metal_engine/video/reader_helpers.hpp"

namespace metal_engine::video {

namespace {

void clear_loop_start_cache(DecoderLoopState& loop) {
    loop.loop_start_frame.reset();
    loop.loop_start_window.reset();
}

void clear_paused_seek(DecoderLoopState& loop) { loop.paused_seek = PausedSeek{}; }

bool effective_player_mute(const DecoderLoopState& loop) {
    return loop.muted || loop.manual_audio_active || loop.suppress_direct_player_audio;
}

bool manual_forward(const DecoderLoopState& loop, float speed) {
    return should_use_manual_forward_path(loop.manual_forward_policy, loop.is_h26x, loop.is_prores, speed);
}

void clear_manual_audio_marks(DecoderLoopState& loop) {
    loop.manual_audio_marks = {};
    loop.manual_audio_mark_count = 0;
}

void clear_output_fetch_marks(DecoderLoopState& loop) {
    loop.last_fetch_at.reset();
    loop.last_accepted_pts.reset();
}

double fps_prime(const DecoderLoopState& loop) { return std::fmax(loop.fps, 1.0); }

void handle_play(DecoderLoopState& loop, DecoderCommandContext& context, MonotonicInstant now) {
    clear_loop_start_cache(loop);
    clear_paused_seek(loop);
    const bool was_playing = loop.playing;
    loop.playing = true;
    context.player.set_muted(effective_player_mute(loop));
    std::int8_t direction = 1;
    {
        std::lock_guard lock(context.state_mutex);
        context.state.is_playing = true;
        reset_scheduler_state(context.state);
        if (!was_playing) context.state.metrics.play_requested_at = now;
        direction = context.state.direction;
    }
    if (!was_playing && direction >= 0 && loop.has_video_track) {
        double a = 0.0;
        double b = 0.0;
        double position = 0.0;
        {
            std::lock_guard lock(context.state_mutex);
            a = context.state.seek_in.value_or(0.0);
            b = context.state.seek_out.value_or(std::max(loop.duration, 0.0));
            position = context.state.current_time;
        }
        const double hi = std::max(b, a);
        const double target = std::isfinite(position) ? std::clamp(position, a, hi) : a;
        const double tolerance = std::clamp(0.75 / fps_prime(loop), 0.004, 0.08);
        const bool seek = a > tolerance || hi + tolerance < std::max(loop.duration, 0.0) || !std::isfinite(position) ||
                          position < a - tolerance || position > hi + tolerance;
        if (seek) {
            context.player.seek_exact(target);
            std::lock_guard lock(context.state_mutex);
            context.state.current_time = target;
            clear_decoder_pending_keep_current(context.state);
            context.state.seek_issued_at = now;
            context.state.seek_target = target;
        }
    }
    if (loop.local_audio_output) {
        double position = 0.0;
        {
            std::lock_guard lock(context.state_mutex);
            position = context.state.current_time;
        }
        loop.local_audio_output->set_volume(loop.muted ? 0.0f : loop.volume);
        loop.local_audio_output->sync_to_time(std::max(position, 0.0));
        loop.local_audio_output->set_playing(direction >= 0, loop.speed);
    }
    if (direction >= 0 && !manual_forward(loop, loop.speed)) {
        context.player.set_rate(loop.speed);
    } else {
        context.player.pause();
    }
    if (!was_playing) clear_output_fetch_marks(loop);
}

void handle_pause(DecoderLoopState& loop, DecoderCommandContext& context) {
    clear_loop_start_cache(loop);
    context.player.pause();
    double position = 0.0;
    {
        std::lock_guard lock(context.state_mutex);
        position = context.state.current_time;
    }
    if (loop.local_audio_output) {
        loop.local_audio_output->clear_pending_samples();
        loop.local_audio_output->sync_to_time(std::max(position, 0.0));
        loop.local_audio_output->set_playing(false, loop.speed);
    }
    loop.manual_audio_active = false;
    clear_manual_audio_marks(loop);
    loop.last_audio_restart_time.reset();
    context.player.set_muted(effective_player_mute(loop));
    loop.paused_seek.nudge_until.reset();
    loop.paused_seek.nudge_active = false;
    loop.playing = false;
    const double anchor = std::max(position, 0.0);
    reset_reverse_scheduler(loop, anchor);
    reset_forward_scheduler(loop, anchor);
    loop.recent_forward_frames.clear();
    std::lock_guard lock(context.state_mutex);
    context.state.is_playing = false;
    clear_decoder_pending_keep_current(context.state);
}

void handle_seek(DecoderLoopState& loop, DecoderCommandContext& context, double seconds, MonotonicInstant now) {
    clear_loop_start_cache(loop);
    const bool export_mode = context.pipeline.is_timeline_export_audio_mode();
    const double t = std::isfinite(seconds) ? std::clamp(seconds, 0.0, std::max(loop.duration, 0.0)) : 0.0;
    context.player.seek_exact(t);
    reset_reverse_scheduler(loop, std::max(t, 0.0));
    reset_forward_scheduler(loop, std::max(t, 0.0));
    loop.recent_forward_frames.clear();
    const bool paused = !loop.playing && loop.has_video_track;
    {
        std::lock_guard lock(context.state_mutex);
        context.state.current_time = t;
        if (!loop.playing && export_mode) {
            clear_decoder_frames(context.state, true);
        } else {
            clear_decoder_pending_keep_current(context.state);
        }
        context.state.seek_issued_at = loop.has_video_track ? std::optional<MonotonicInstant>(now) : std::nullopt;
        context.state.seek_target = loop.has_video_track ? std::optional<double>(t) : std::nullopt;
        context.state.metrics.seek_requested_at = now;
    }
    loop.last_seek_target = t;
    loop.last_ts = t;
    loop.last_pull_start = t;
    loop.pending_target = t;
    loop.last_copied_item_time.reset();
    loop.last_copy_at.reset();
    clear_output_fetch_marks(loop);

    const bool record = export_mode && context.pipeline.has_record_audio_sink();
    bool restarted = false;
    if (loop.fallback_audio_reader) {
        const double last = loop.last_audio_restart_time.value_or(t);
        const double lead = std::clamp(2.0 / fps_prime(loop), 0.01, 0.12);
        bool restart = false;
        if (record) {
            const double lag = std::clamp(6.0 / fps_prime(loop), 0.22, 0.8);
            restart = t + lead < last || t > last + lag;
        } else {
            restart = std::fabs(t - last) > lead;
        }
        if (restart) {
            restarted = loop.fallback_audio_reader->restart_from(t, loop.duration);
            if (!restarted) common::log_warn("[MetalVideoDecoder] Failed to restart fallback audio reader on seek");
        }
    }
    if (loop.local_audio_output) loop.local_audio_output->clear_pending_samples();
    loop.manual_audio_active = false;
    clear_manual_audio_marks(loop);
    if (!(record && !restarted)) loop.last_audio_restart_time = t;
    loop.audio_repositioned_to = t;

    if (!paused) return;
    loop.paused_seek = PausedSeek{};
    loop.paused_seek.target = t;
    loop.paused_seek.issued_at = now;
    loop.paused_seek.deadline = now + std::chrono::milliseconds(export_mode ? 160 : 1200);
    auto frame = context.player.copy_frame_at(t);
    if (!frame) return;
    loop.forward_stall_ticks = 0;
    const double tolerance = export_mode ? std::clamp(0.9 / fps_prime(loop), 0.006, 0.05)
                                         : std::clamp(4.5 / fps_prime(loop), 0.02, 0.22);
    std::optional<double> time = frame->source_timestamp();
    if (!time && std::isfinite(frame->timestamp()) && frame->timestamp() >= 0.0) time = frame->timestamp();
    if (!time || std::fabs(t - *time) > tolerance) return;
    if (export_mode || !std::isfinite(frame->timestamp()) || frame->timestamp() < 0.0) {
        frame->set_timestamp(std::max(t, 0.0));
    }
    {
        std::lock_guard lock(context.state_mutex);
        enqueue_accepted_frame(context.state, std::move(*frame), t, loop.fps, now);
    }
    clear_paused_seek(loop);
}

void handle_set_speed(DecoderLoopState& loop, DecoderCommandContext& context, float value) {
    const float s = loop.is_prores ? static_cast<float>(playback_tuning::clamp_rate(value))
                                   : std::clamp(std::isfinite(value) ? value : 1.0f, 0.01f, 4.0f);
    std::int8_t direction = 1;
    {
        std::lock_guard lock(context.state_mutex);
        direction = context.state.direction;
    }
    if (loop.playing && direction >= 0) {
        if (manual_forward(loop, s)) {
            if (context.player.rate() > 0.0f) context.player.pause();
        } else {
            context.player.set_rate(s);
        }
    }
    loop.speed = s;
    if (loop.local_audio_output) loop.local_audio_output->set_playing(loop.playing && direction >= 0, s);
    {
        std::lock_guard lock(context.state_mutex);
        const bool was_active = forward_latency_scheduler_active(context.state);
        context.state.speed = s;
        if (was_active && !forward_latency_scheduler_active(context.state)) {
            clear_decoder_pending_keep_current(context.state);
        } else {
            reset_scheduler_state(context.state);
        }
    }
    if (manual_forward(loop, s)) clear_loop_start_cache(loop);
}

void handle_set_direction(DecoderLoopState& loop, DecoderCommandContext& context, std::int8_t value,
                          MonotonicInstant now) {
    const std::int8_t new_direction = static_cast<std::int8_t>(std::clamp<int>(value, -1, 1));
    std::int8_t old_direction = 1;
    double position = 0.0;
    {
        std::lock_guard lock(context.state_mutex);
        old_direction = context.state.direction;
        position = context.state.current_time;
    }
    if (loop.local_audio_output) {
        loop.local_audio_output->sync_to_time(std::max(position, 0.0));
        loop.local_audio_output->set_playing(loop.playing && new_direction >= 0, loop.speed);
    }
    const bool flipped = (old_direction < 0) != (new_direction < 0);
    if (flipped) {
        common::log_info(std::string("[MetalVideoDecoder] ProRes direction switch: ") +
                         (old_direction < 0 ? "reverse" : "forward") + " -> " + (new_direction < 0 ? "reverse" : "forward") +
                         " at " + fixed_decimals(position, 3) + "s (reset chunk/prefetch state)");
    }
    {
        std::lock_guard lock(context.state_mutex);
        context.state.direction = new_direction;
        reset_scheduler_state(context.state);
        if (flipped) {
            if (loop.is_prores && loop.prores_pull_reader_active) {
                clear_decoder_pending_keep_current(context.state);
            } else {
                clear_decoder_pending_queue(context.state, QueueClearReason::DirectionChange);
            }
            context.state.seek_issued_at = now;
            context.state.last_reposition_at = now;
        }
    }
    loop.avplayer_path_counters = {};
    const double anchor = std::max(position, 0.0);
    reset_reverse_scheduler(loop, anchor);
    reset_forward_scheduler(loop, anchor);
    clear_loop_start_cache(loop);
    clear_output_fetch_marks(loop);
    loop.last_ts = position;
    if (flipped && loop.is_prores && loop.prores_pull_reader_active) {
        loop.last_pull_start.reset();
        loop.forward_loop_wrap_handoff = false;
        loop.pull_reader_restart_target.reset();
        loop.pull_reader_restart_at.reset();
        if (new_direction >= 0) {
            loop.forward.burst_remaining = loop.prefetch_burst;
            loop.recent_forward_frames.clear();
        } else {
            loop.reverse.burst_remaining = loop.prefetch_burst;
            warm_handoff(loop, context, anchor);
        }
    }
    if (new_direction < 0) {
        context.player.pause();
    } else if (loop.playing) {
        if (manual_forward(loop, loop.speed)) {
            context.player.pause();
        } else {
            context.player.set_rate(loop.speed);
        }
        if (old_direction < 0) context.player.seek_exact(position);
    }
}

void handle_set_playback_mode(DecoderLoopState& loop, DecoderCommandContext& context, PlaybackMode mode) {
    const bool looping = mode == PlaybackMode::Loop || mode == PlaybackMode::Bounce;
    const bool keep_cache = mode == PlaybackMode::Loop;
    {
        std::lock_guard lock(context.state_mutex);
        context.state.playback_mode = mode;
        context.state.loop_enabled = looping;
    }
    loop.loop_enabled = looping;
    if (!keep_cache) clear_loop_start_cache(loop);
}

void handle_set_volume(DecoderLoopState& loop, DecoderCommandContext& context, float value) {
    loop.volume = loop.audio_disabled ? 0.0f : std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
    if (loop.local_audio_output) loop.local_audio_output->set_volume(loop.muted ? 0.0f : loop.volume);
    context.player.set_volume(loop.suppress_direct_player_audio ? 0.0f : loop.volume);
}

void handle_set_mute(DecoderLoopState& loop, DecoderCommandContext& context, bool muted) {
    loop.muted = loop.audio_disabled ? true : muted;
    if (loop.local_audio_output) {
        if (loop.muted) {
            loop.local_audio_output->set_volume(0.0f);
            loop.local_audio_output->clear_pending_samples();
            loop.manual_audio_active = false;
        } else {
            loop.local_audio_output->set_volume(loop.volume);
        }
    }
    context.player.set_muted(effective_player_mute(loop));
}

}  // namespace

void reset_reverse_scheduler(DecoderLoopState& loop, double anchor) {
    ReverseSchedulerState& reverse = loop.reverse;
    const std::uint64_t generation = reverse.generation + 1;
    const std::uint8_t burst = reverse.burst_remaining;
    if (reverse.prefetch_rx) reverse.prefetch_rx->cancel();
    reverse = ReverseSchedulerState{};
    reverse.generation = generation;
    reverse.next_anchor = anchor;
    reverse.burst_remaining = burst;
}

void reset_forward_scheduler(DecoderLoopState& loop, double anchor) {
    ForwardSchedulerState& forward = loop.forward;
    const std::uint64_t generation = forward.generation + 1;
    const std::uint8_t burst = forward.burst_remaining;
    if (forward.prefetch_rx) forward.prefetch_rx->cancel();
    forward = ForwardSchedulerState{};
    forward.generation = generation;
    forward.next_anchor = anchor;
    forward.burst_remaining = burst;
}

void restart_forward_stream(DecoderLoopState& loop, double anchor) {
    std::unique_ptr<FallbackAssetVideoReader> reader = std::move(loop.forward.stream_reader);
    // A hand-over reader opened for this wrap is kept too, for the next pass.
    std::unique_ptr<FallbackAssetVideoReader> spare =
        loop.forward.wrap_reader ? std::move(loop.forward.wrap_reader) : std::move(loop.forward.spare_reader);
    reset_forward_scheduler(loop, anchor);
    loop.forward.stream_reader = std::move(reader);
    loop.forward.stream_reader_rewind_pending = loop.forward.stream_reader != nullptr;
    loop.forward.spare_reader = std::move(spare);
}

void warm_handoff(DecoderLoopState& loop, DecoderCommandContext& context, double anchor) {
    std::deque<VideoFrame> seed;
    for (const VideoFrame& frame : loop.recent_forward_frames) {
        if (auto copy = frame.shallow_copy()) seed.push_back(std::move(*copy));
    }
    if (seed.empty()) {
        std::size_t queue_frames = 0;
        {
            std::lock_guard lock(context.state_mutex);
            if (context.state.current_frame) {
                if (auto copy = context.state.current_frame->shallow_copy()) seed.push_back(std::move(*copy));
            }
            for (const VideoFrame& frame : context.state.frame_queue) {
                if (auto copy = frame.shallow_copy()) seed.push_back(std::move(*copy));
            }
            queue_frames = seed.size();
        }
        const std::size_t keep = std::max<std::size_t>(loop.warm_start_depth, 2);
        while (seed.size() > keep) seed.pop_front();
        if (!seed.empty()) {
            common::log_info("[MetalVideoDecoder] ProRes direction switch warm handoff source=decoder-queue seeded=" +
                             std::to_string(seed.size()) + " (recent_forward_frames=0 queue_frames=" +
                             std::to_string(queue_frames) + ") at " + fixed_decimals(anchor, 3) + "s");
        }
    }
    if (seed.empty()) {
        loop.reverse.warm_seeded = false;
        common::log_info("[MetalVideoDecoder] ProRes direction switch warm handoff unavailable: recent_forward_frames=" +
                         std::to_string(loop.recent_forward_frames.size()) + " at " + fixed_decimals(anchor, 3) +
                         "s (falling back to reverse bootstrap prefetch)");
        return;
    }
    const std::size_t count = seed.size();
    const double front = std::max(seed.front().timestamp(), 0.0);
    loop.reverse.ready_frames = std::move(seed);
    std::int32_t stride = 1;
    if (loop.reverse_tuning) stride = std::max(loop.reverse_tuning->update_reverse_stride(loop.speed), 1);
    loop.reverse.next_anchor = std::max(front - stride / fps_prime(loop), 0.0);
    loop.reverse.warm_seeded = true;
    loop.pull_reader_restart_target = anchor;
    common::log_info("[MetalVideoDecoder] ProRes direction switch warm handoff: seeded reverse chunk with " +
                     std::to_string(count) + " recent forward frames at " + fixed_decimals(anchor, 3) + "s");
}

void handle_decoder_command(DecoderCommand command, DecoderLoopState& loop, DecoderCommandContext& context) {
    const MonotonicInstant now = std::chrono::steady_clock::now();
    std::visit(
        [&](auto&& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, DecoderPlay>) {
                handle_play(loop, context, now);
            } else if constexpr (std::is_same_v<T, DecoderPause>) {
                handle_pause(loop, context);
            } else if constexpr (std::is_same_v<T, DecoderSeek>) {
                handle_seek(loop, context, payload.seconds, now);
            } else if constexpr (std::is_same_v<T, DecoderSetLoop>) {
                {
                    std::lock_guard lock(context.state_mutex);
                    context.state.loop_enabled = payload.enabled;
                }
                loop.loop_enabled = payload.enabled;
                if (!payload.enabled) clear_loop_start_cache(loop);
            } else if constexpr (std::is_same_v<T, DecoderSetSpeed>) {
                handle_set_speed(loop, context, payload.speed);
            } else if constexpr (std::is_same_v<T, DecoderSetDirection>) {
                handle_set_direction(loop, context, payload.direction, now);
            } else if constexpr (std::is_same_v<T, DecoderSetPlaybackMode>) {
                handle_set_playback_mode(loop, context, payload.mode);
            } else if constexpr (std::is_same_v<T, DecoderSetSeekIn>) {
                {
                    std::lock_guard lock(context.state_mutex);
                    context.state.seek_in = payload.seconds;
                }
                clear_loop_start_cache(loop);
            } else if constexpr (std::is_same_v<T, DecoderSetSeekOut>) {
                {
                    std::lock_guard lock(context.state_mutex);
                    context.state.seek_out = payload.seconds;
                }
                clear_loop_start_cache(loop);
            } else if constexpr (std::is_same_v<T, DecoderSetVolume>) {
                handle_set_volume(loop, context, payload.volume);
            } else if constexpr (std::is_same_v<T, DecoderSetMute>) {
                handle_set_mute(loop, context, payload.muted);
            }
        },
        command);
}

}  // namespace metal_engine::video
