#include "metal_engine/video/forward_scheduler.hpp"

#include <algorithm>
#include <cmath>

#include "metal_engine/video/frame_queue.hpp"

namespace metal_engine::video {

namespace {

double fps_prime(double fps) { return std::fmax(fps, 1.0); }
double speed_prime(const DecoderState& state) { return std::clamp(static_cast<double>(state.speed), 0.05, 1.0); }
double stale_limit_secs(double media_fps) { return std::clamp(10.0 / fps_prime(media_fps), 0.08, 0.45); }

}  // namespace

bool forward_latency_scheduler_codec_eligible(const DecoderState& state) { return state.is_prores_source; }

bool forward_latency_scheduler_active(const DecoderState& state) {
    return forward_latency_scheduler_codec_eligible(state) && state.direction >= 0 && state.is_playing &&
           state.speed > 0.0f && state.speed <= 1.05f;
}

double forward_latency_target_lead_secs(const DecoderState& state, double media_fps) {
    return std::clamp(1.25 / fps_prime(media_fps) / speed_prime(state), 0.012, 0.18);
}

std::chrono::duration<double> forward_latency_max_hold_duration(const DecoderState& state, double media_fps) {
    const double by_rate = 0.55 / fps_prime(media_fps) / speed_prime(state);
    const double by_display = 2.5 / std::fmax(state.display_fps_hint, 1.0);
    return std::chrono::duration<double>(std::clamp(std::min(by_rate, by_display), 0.006, 0.045));
}

bool should_hold_current_frame_for_scheduler(const DecoderState& state, std::size_t backlog, MonotonicInstant now,
                                             double media_fps) {
    if (!forward_latency_scheduler_active(state)) return false;
    if (state.is_prores_source && backlog > 1 && state.last_render_at) {
        const double min_interval = std::clamp(1.0 / fps_prime(media_fps) / speed_prime(state) * 0.82, 0.005, 0.05);
        if (std::chrono::duration<double>(now - *state.last_render_at).count() < min_interval) return true;
    }
    if (backlog <= 2 || !state.current_frame) return false;
    const double current = state.current_frame->timestamp();
    const std::optional<double> newest = latest_queued_frame_timestamp(state);
    if (!newest || !std::isfinite(current) || !std::isfinite(*newest)) return false;
    const double lead = *newest - current;
    if (lead <= 0.0 || lead >= forward_latency_target_lead_secs(state, media_fps)) return false;
    if (!state.last_render_at) return false;
    return now - *state.last_render_at < forward_latency_max_hold_duration(state, media_fps);
}

void trim_forward_scheduler_stale_frames(DecoderState& state, double media_fps) {
    if (!forward_latency_scheduler_active(state)) return;
    const double limit = stale_limit_secs(media_fps);
    while (state.current_frame && !state.frame_queue.empty()) {
        const double current = state.current_frame->timestamp();
        const double newest = state.frame_queue.back().timestamp();
        if (!std::isfinite(current) || !std::isfinite(newest) || newest - current <= limit) break;
        state.current_frame = std::move(state.frame_queue.front());
        state.frame_queue.pop_front();
        state.frame_ready = true;
    }
    while (state.frame_queue.size() >= 2) {
        const double newest = state.frame_queue.back().timestamp();
        const double first = state.frame_queue.front().timestamp();
        if (!std::isfinite(newest) || !std::isfinite(first) || newest - first <= limit) break;
        state.frame_queue.pop_front();
    }
}

double non_hap_loop_start_sync_window_secs(bool wide_window, double media_fps) {
    return std::clamp((wide_window ? 1.8 : 0.7) / fps_prime(media_fps), 0.01, 0.09);
}

bool non_hap_loop_start_frame_matches(const VideoFrame& frame, bool wide_window, double loop_start_secs,
                                      double media_fps) {
    const std::optional<double> time = non_hap_loop_start_source_ts(frame);
    if (!time) return false;
    return std::fabs(*time - loop_start_secs) <= non_hap_loop_start_sync_window_secs(wide_window, media_fps);
}

}  // namespace metal_engine::video
