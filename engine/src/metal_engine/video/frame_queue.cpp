#include "metal_engine/video/frame_queue.hpp"

#include <cmath>
#include <limits>

#include "metal_engine/video/forward_scheduler.hpp"

namespace metal_engine::video {

void enqueue_accepted_frame(DecoderState& state, VideoFrame frame, double position, double media_fps,
                            MonotonicInstant now) {
    note_accepted_frame_metrics(state, frame.timestamp(), media_fps, now);
    const bool scheduler_active = forward_latency_scheduler_active(state);
    if (!state.frame_ready || !state.current_frame) {
        state.current_frame = std::move(frame);
        state.frame_ready = true;
        state.current_time = position;
        return;
    }
    if (scheduler_active) {
        if (state.frame_queue.size() >= 4) state.frame_queue.pop_front();
        state.frame_queue.push_back(std::move(frame));
        state.current_time = position;
        trim_forward_scheduler_stale_frames(state, media_fps);
        return;
    }
    if (is_avf_codec_source(state)) {
        state.current_frame = std::move(frame);
        state.frame_queue.clear();
        state.frame_ready = true;
        reset_scheduler_state(state);
        state.current_time = position;
        return;
    }
    const std::size_t cap = state.direction < 0 ? 1 : 12;
    if (state.frame_queue.size() >= cap) state.frame_queue.pop_front();
    state.frame_queue.push_back(std::move(frame));
    state.current_time = position;
}

std::optional<VideoFrame> take_current_frame(DecoderState& state, MonotonicInstant now, double fallback_fps) {
    const double media_fps = std::isfinite(state.fps) && state.fps > 0.0 ? state.fps : fallback_fps;
    if (!state.frame_ready) return std::nullopt;
    trim_forward_scheduler_stale_frames(state, media_fps);
    const std::size_t backlog = queued_frame_backlog_count(state);
    if (should_hold_current_frame_for_scheduler(state, backlog, now, media_fps)) return std::nullopt;
    const std::optional<double> newest = latest_queued_frame_timestamp(state);
    std::optional<VideoFrame> taken = std::move(state.current_frame);
    state.current_frame.reset();
    if (!taken && !state.frame_queue.empty()) {
        taken = std::move(state.frame_queue.front());
        state.frame_queue.pop_front();
    }
    if (taken) note_render_queue_metrics(state, backlog, newest, taken->timestamp());
    if (!state.frame_queue.empty()) {
        state.current_frame = std::move(state.frame_queue.front());
        state.frame_queue.pop_front();
    }
    state.frame_ready = state.current_frame.has_value();
    if (taken) state.last_render_at = now;
    return taken;
}

std::size_t queued_frame_backlog_count(const DecoderState& state) {
    std::size_t count = state.frame_queue.size();
    if (state.frame_ready && state.current_frame && count < std::numeric_limits<std::size_t>::max()) ++count;
    return count;
}

std::optional<double> latest_queued_frame_timestamp(const DecoderState& state) {
    if (!state.frame_queue.empty()) return state.frame_queue.back().timestamp();
    if (state.current_frame) return state.current_frame->timestamp();
    return std::nullopt;
}

void reset_scheduler_state(DecoderState& state) { state.last_render_at.reset(); }

void clear_decoder_frames(DecoderState& state, bool also_pending) {
    state.frame_ready = false;
    state.current_frame.reset();
    state.frame_queue.clear();
    reset_scheduler_state(state);
    reset_reverse_hap_source_progress(state.metrics);
    reset_forward_hap_loop_wrap_nil_tracking(state.metrics);
    if (also_pending) state.pending_frame.reset();
}

std::size_t clear_decoder_pending_queue(DecoderState& state, QueueClearReason reason) {
    const std::size_t dropped = state.frame_queue.size() + (state.current_frame ? 1 : 0);
    if (dropped > 0 && reason == QueueClearReason::DirectionChange) {
        auto& counter = state.metrics.decoder_dropped_queued_frames_on_direction_change;
        counter = counter > std::numeric_limits<std::uint64_t>::max() - dropped ? std::numeric_limits<std::uint64_t>::max()
                                                                                  : counter + dropped;
    }
    clear_decoder_frames(state, true);
    return dropped;
}

void clear_decoder_pending_keep_current(DecoderState& state) {
    state.frame_queue.clear();
    state.frame_ready = state.current_frame.has_value();
    state.pending_frame.reset();
    reset_scheduler_state(state);
    reset_reverse_hap_source_progress(state.metrics);
    reset_forward_hap_loop_wrap_nil_tracking(state.metrics);
}

std::optional<double> non_hap_loop_start_source_ts(const VideoFrame& frame) {
    std::optional<double> time = frame.source_timestamp();
    if (!time) {
        const double timestamp = frame.timestamp();
        if (std::isfinite(timestamp) && timestamp >= 0.0) time = timestamp;
    }
    if (time && std::isfinite(*time) && *time >= 0.0) return time;
    return std::nullopt;
}

}  // namespace metal_engine::video
