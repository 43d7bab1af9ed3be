#include "metal_engine/video/decoder_metrics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "metal_engine/video/decoder_state.hpp"

namespace metal_engine::video {

namespace {

void add_saturating(std::uint64_t& counter, std::uint64_t amount) {
    counter = counter > std::numeric_limits<std::uint64_t>::max() - amount ? std::numeric_limits<std::uint64_t>::max()
                                                                           : counter + amount;
}

double elapsed_ms(MonotonicInstant since, MonotonicInstant now) {
    return std::chrono::duration<double, std::milli>(now - since).count();
}

std::optional<double> average(double sum, std::uint64_t count) {
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

}  // namespace

void update_latency_metric(std::optional<double>& last, std::optional<double>& max, double value) {
    if (!std::isfinite(value) || value < 0.0) return;
    last = value;
    max = max ? std::max(*max, value) : value;
}

DecoderMetricsSnapshot snapshot_of(const DecoderPlaybackMetrics& m) {
    DecoderMetricsSnapshot s;
    s.decoder_last_pts_delta_ms = m.decoder_last_pts_delta_ms;
    s.decoder_avg_pts_jitter_ms = average(m.pts_jitter_sum_ms, m.pts_jitter_count);
    s.first_frame_after_play_ms_last = m.first_frame_after_play_ms_last;
    s.first_frame_after_seek_ms_last = m.first_frame_after_seek_ms_last;
    s.first_frame_after_play_ms_max = m.first_frame_after_play_ms_max;
    s.first_frame_after_seek_ms_max = m.first_frame_after_seek_ms_max;
    s.loop_wrap_latency_ms_last = m.loop_wrap_latency_ms_last;
    s.loop_wrap_latency_ms_max = m.loop_wrap_latency_ms_max;
    s.loop_wrap_pts_gap_ms_last = m.loop_wrap_pts_gap_ms_last;
    s.loop_wrap_pts_gap_ms_max = m.loop_wrap_pts_gap_ms_max;
    s.forward_hap_loop_wrap_nil_burst_ms_last = m.forward_hap_loop_wrap_nil_burst_ms_last;
    s.forward_hap_loop_wrap_nil_burst_ms_max = m.forward_hap_loop_wrap_nil_burst_ms_max;
    s.reverse_hap_last_source_ts = m.reverse_hap_last_source_ts;
    s.decoder_queue_depth_avg = average(static_cast<double>(m.queue_depth_sum), m.queue_depth_samples);
    s.decoder_displayed_frame_age_ms_last = m.decoder_displayed_frame_age_ms_last;
    s.decoder_displayed_frame_age_ms_max = m.decoder_displayed_frame_age_ms_max;
    s.decoder_displayed_frame_age_ms_avg = average(m.frame_age_sum_ms, m.frame_age_samples);
    s.decoder_accepted_frames = m.decoder_accepted_frames;
    s.decoder_duplicate_frames = m.decoder_duplicate_frames;
    s.decoder_pts_backsteps = m.decoder_pts_backsteps;
    s.loop_wrap_count = m.loop_wrap_count;
    s.loop_lookahead_seeded_count = m.loop_lookahead_seeded_count;
    s.loop_sync_prime_seeded_count = m.loop_sync_prime_seeded_count;
    s.reverse_hap_exact_miss = m.reverse_hap_exact_miss;
    s.reverse_hap_closest_miss = m.reverse_hap_closest_miss;
    s.reverse_hap_deadline_miss = m.reverse_hap_deadline_miss;
    s.reverse_hap_reseek_count = m.reverse_hap_reseek_count;
    s.forward_hap_exact_miss = m.forward_hap_exact_miss;
    s.forward_hap_closest_miss = m.forward_hap_closest_miss;
    s.forward_hap_deadline_miss = m.forward_hap_deadline_miss;
    s.forward_hap_reseek_count = m.forward_hap_reseek_count;
    s.forward_hap_loop_wrap_nil_burst_count = m.forward_hap_loop_wrap_nil_burst_count;
    s.reverse_hap_source_ts_repeat_count = m.reverse_hap_source_ts_repeat_count;
    s.reverse_hap_source_id_repeat_count = m.reverse_hap_source_id_repeat_count;
    s.reverse_hap_source_non_decreasing_count = m.reverse_hap_source_non_decreasing_count;
    s.reverse_hap_dropped_duplicate_source_frames = m.reverse_hap_dropped_duplicate_source_frames;
    s.decoder_dropped_queued_frames_on_direction_change = m.decoder_dropped_queued_frames_on_direction_change;
    s.forward_hap_loop_wrap_nil_burst_last = m.forward_hap_loop_wrap_nil_burst_last;
    s.forward_hap_loop_wrap_nil_burst_max = m.forward_hap_loop_wrap_nil_burst_max;
    s.decoder_queue_depth_last = m.decoder_queue_depth_last;
    s.decoder_queue_depth_max = m.decoder_queue_depth_max;
    return s;
}

void reset_reverse_hap_source_progress(DecoderPlaybackMetrics& metrics) {
    metrics.reverse_hap_last_source_ts.reset();
    metrics.reverse_hap_last_source_id.reset();
}

void reset_forward_hap_loop_wrap_nil_tracking(DecoderPlaybackMetrics& metrics) {
    metrics.nil_burst_started_at.reset();
    metrics.nil_burst_current = 0;
}

void note_accepted_frame_metrics(DecoderState& state, double ts, double media_fps, MonotonicInstant now) {
    DecoderPlaybackMetrics& m = state.metrics;
    const double fps = std::fmax(media_fps, 1.0);
    add_saturating(m.decoder_accepted_frames, 1);
    if (m.play_requested_at) {
        update_latency_metric(m.first_frame_after_play_ms_last, m.first_frame_after_play_ms_max,
                              elapsed_ms(*m.play_requested_at, now));
        m.play_requested_at.reset();
    }
    if (m.seek_requested_at) {
        update_latency_metric(m.first_frame_after_seek_ms_last, m.first_frame_after_seek_ms_max,
                              elapsed_ms(*m.seek_requested_at, now));
        m.seek_requested_at.reset();
    }
    if (!std::isfinite(ts)) return;
    if (m.last_accepted_pts) {
        const double delta = ts - *m.last_accepted_pts;
        if (std::isfinite(delta)) {
            m.decoder_last_pts_delta_ms = delta * 1000.0;
            if (delta < -0.5 / fps) add_saturating(m.decoder_pts_backsteps, 1);
            if (delta > 0.0) {
                m.pts_jitter_sum_ms += std::fabs(delta - 1.0 / fps) * 1000.0;
                add_saturating(m.pts_jitter_count, 1);
            }
        }
    }
    m.last_accepted_pts = ts;
    if (!m.loop_wrapped_at) return;
    if (now - *m.loop_wrapped_at > std::chrono::seconds(2)) {
        m.loop_wrapped_at.reset();
        m.loop_wrap_expected_ts.reset();
        m.loop_wrap_start_ts.reset();
        return;
    }
    if (!m.loop_wrap_start_ts) return;
    if (ts > *m.loop_wrap_start_ts + std::clamp(1.5 / fps, 0.01, 0.1)) return;
    update_latency_metric(m.loop_wrap_latency_ms_last, m.loop_wrap_latency_ms_max, elapsed_ms(*m.loop_wrapped_at, now));
    if (m.loop_wrap_expected_ts) {
        update_latency_metric(m.loop_wrap_pts_gap_ms_last, m.loop_wrap_pts_gap_ms_max,
                              std::fabs(*m.loop_wrap_expected_ts - ts) * 1000.0);
    }
    m.loop_wrapped_at.reset();
    m.loop_wrap_expected_ts.reset();
    m.loop_wrap_start_ts.reset();
}

void note_render_queue_metrics(DecoderState& state, std::size_t backlog, std::optional<double> newest,
                               double handed_out) {
    DecoderPlaybackMetrics& m = state.metrics;
    const auto depth = static_cast<std::uint32_t>(std::min<std::size_t>(backlog, std::numeric_limits<std::uint32_t>::max()));
    m.decoder_queue_depth_last = depth;
    m.decoder_queue_depth_max = std::max(m.decoder_queue_depth_max, depth);
    add_saturating(m.queue_depth_sum, depth);
    add_saturating(m.queue_depth_samples, 1);
    if (!newest || !std::isfinite(*newest) || !std::isfinite(handed_out)) return;
    const double age = state.direction < 0 ? handed_out - *newest : *newest - handed_out;
    if (!std::isfinite(age) || age < 0.0) return;
    update_latency_metric(m.decoder_displayed_frame_age_ms_last, m.decoder_displayed_frame_age_ms_max, age * 1000.0);
    m.frame_age_sum_ms += age * 1000.0;
    add_saturating(m.frame_age_samples, 1);
}

void note_loop_wrap_metrics(DecoderState& state, MonotonicInstant wrapped_at, bool seeded_by_lookahead,
                            bool seeded_by_sync_prime, double expected_ts, double start_ts) {
    DecoderPlaybackMetrics& m = state.metrics;
    add_saturating(m.loop_wrap_count, 1);
    if (seeded_by_lookahead) add_saturating(m.loop_lookahead_seeded_count, 1);
    if (seeded_by_sync_prime) add_saturating(m.loop_sync_prime_seeded_count, 1);
    update_latency_metric(m.loop_wrap_pts_gap_ms_last, m.loop_wrap_pts_gap_ms_max, std::fabs(expected_ts - start_ts) * 1000.0);
    if (seeded_by_lookahead || seeded_by_sync_prime) {
        update_latency_metric(m.loop_wrap_latency_ms_last, m.loop_wrap_latency_ms_max, 0.0);
        m.loop_wrapped_at.reset();
        m.loop_wrap_expected_ts.reset();
        m.loop_wrap_start_ts.reset();
        return;
    }
    m.loop_wrapped_at = wrapped_at;
    m.loop_wrap_expected_ts = expected_ts;
    m.loop_wrap_start_ts = start_ts;
}

void note_duplicate_frame_metrics(DecoderState& state) { add_saturating(state.metrics.decoder_duplicate_frames, 1); }

}  // namespace metal_engine::video
