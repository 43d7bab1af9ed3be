#pragma once
// How smoothly a clip's frames arrive and are shown. Updated under the
// clip's state lock by the frame queue and the playback loop.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/decoder_metrics_info.hpp"

namespace metal_engine::video {

using MonotonicInstant = std::chrono::steady_clock::time_point;

struct DecoderPlaybackMetrics {
    std::optional<double> last_accepted_pts;
    std::optional<double> decoder_last_pts_delta_ms;
    std::optional<double> first_frame_after_play_ms_last, first_frame_after_play_ms_max;
    std::optional<double> first_frame_after_seek_ms_last, first_frame_after_seek_ms_max;
    std::optional<double> loop_wrap_expected_ts;
    std::optional<double> loop_wrap_start_ts;
    std::optional<double> loop_wrap_latency_ms_last, loop_wrap_latency_ms_max;
    std::optional<double> loop_wrap_pts_gap_ms_last, loop_wrap_pts_gap_ms_max;
    std::optional<double> forward_hap_loop_wrap_nil_burst_ms_last, forward_hap_loop_wrap_nil_burst_ms_max;
    std::optional<double> reverse_hap_last_source_ts;
    std::optional<double> reverse_hap_last_source_id;
    std::optional<double> decoder_displayed_frame_age_ms_last, decoder_displayed_frame_age_ms_max;
    std::optional<MonotonicInstant> play_requested_at;
    std::optional<MonotonicInstant> seek_requested_at;
    std::optional<MonotonicInstant> loop_wrapped_at;
    std::optional<MonotonicInstant> nil_burst_started_at;
    std::uint64_t decoder_accepted_frames = 0;
    std::uint64_t decoder_duplicate_frames = 0;
    std::uint64_t decoder_pts_backsteps = 0;
    double pts_jitter_sum_ms = 0.0;
    std::uint64_t pts_jitter_count = 0;
    std::uint64_t loop_wrap_count = 0;
    std::uint64_t loop_lookahead_seeded_count = 0;
    std::uint64_t loop_sync_prime_seeded_count = 0;
    std::uint64_t reverse_hap_exact_miss = 0, reverse_hap_closest_miss = 0, reverse_hap_deadline_miss = 0,
                  reverse_hap_reseek_count = 0;
    std::uint64_t forward_hap_exact_miss = 0, forward_hap_closest_miss = 0, forward_hap_deadline_miss = 0,
                  forward_hap_reseek_count = 0;
    std::uint64_t forward_hap_loop_wrap_nil_burst_count = 0;
    std::uint64_t reverse_hap_source_ts_repeat_count = 0, reverse_hap_source_id_repeat_count = 0,
                  reverse_hap_source_non_decreasing_count = 0, reverse_hap_dropped_duplicate_source_frames = 0;
    std::uint64_t queue_depth_sum = 0, queue_depth_samples = 0;
    double frame_age_sum_ms = 0.0;
    std::uint64_t frame_age_samples = 0;
    std::uint64_t decoder_dropped_queued_frames_on_direction_change = 0;
    std::uint32_t forward_hap_loop_wrap_nil_burst_last = 0, forward_hap_loop_wrap_nil_burst_max = 0;
    std::uint32_t nil_burst_current = 0;
    std::uint32_t decoder_queue_depth_last = 0, decoder_queue_depth_max = 0;
};

// The copy the media control reports per clip: the counters and timings the
// playback-metrics status record carries, with their names as its JSON keys.
struct DecoderMetricsSnapshot : ipc::DecoderMetricsInfo {
    // Why the clip could not be opened or stopped decoding; none while it plays.
    std::optional<std::string> open_error;
    bool operator==(const DecoderMetricsSnapshot&) const = default;
};

// A finite value ≥ 0 becomes the last one and raises the maximum; anything else changes nothing.
void update_latency_metric(std::optional<double>& last, std::optional<double>& max, double value);

DecoderMetricsSnapshot snapshot_of(const DecoderPlaybackMetrics& metrics);
void reset_reverse_hap_source_progress(DecoderPlaybackMetrics& metrics);
void reset_forward_hap_loop_wrap_nil_tracking(DecoderPlaybackMetrics& metrics);

struct DecoderState;

void note_accepted_frame_metrics(DecoderState& state, double timestamp, double media_fps, MonotonicInstant now);
void note_render_queue_metrics(DecoderState& state, std::size_t backlog, std::optional<double> newest_timestamp,
                               double handed_out_timestamp);
void note_loop_wrap_metrics(DecoderState& state, MonotonicInstant wrapped_at, bool seeded_by_lookahead,
                            bool seeded_by_sync_prime, double expected_ts, double start_ts);
void note_duplicate_frame_metrics(DecoderState& state);

}  // namespace metal_engine::video
