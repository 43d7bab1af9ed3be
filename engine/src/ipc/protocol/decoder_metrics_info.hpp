#pragma once
// The video decoder's own counters and timings for one clip, declared once:
// the decoder reports them in its metrics snapshot and the playback-metrics
// status record carries them, under these names, as its JSON members.
// Counters start at zero; timings are none until first measured.
#include <cstdint>
#include <optional>

namespace ipc {

struct DecoderMetricsInfo {
    std::uint64_t decoder_accepted_frames = 0;
    std::uint64_t decoder_duplicate_frames = 0;
    std::uint64_t decoder_pts_backsteps = 0;
    std::optional<double> decoder_last_pts_delta_ms;
    std::optional<double> decoder_avg_pts_jitter_ms;
    std::uint64_t reverse_hap_exact_miss = 0;
    std::uint64_t reverse_hap_closest_miss = 0;
    std::uint64_t reverse_hap_deadline_miss = 0;
    std::uint64_t reverse_hap_reseek_count = 0;
    std::uint64_t forward_hap_exact_miss = 0;
    std::uint64_t forward_hap_closest_miss = 0;
    std::uint64_t forward_hap_deadline_miss = 0;
    std::uint64_t forward_hap_reseek_count = 0;
    std::uint64_t forward_hap_loop_wrap_nil_burst_count = 0;
    std::uint32_t forward_hap_loop_wrap_nil_burst_last = 0;
    std::uint32_t forward_hap_loop_wrap_nil_burst_max = 0;
    std::optional<double> forward_hap_loop_wrap_nil_burst_ms_last;
    std::optional<double> forward_hap_loop_wrap_nil_burst_ms_max;
    std::uint64_t reverse_hap_source_ts_repeat_count = 0;
    std::uint64_t reverse_hap_source_id_repeat_count = 0;
    std::uint64_t reverse_hap_source_non_decreasing_count = 0;
    std::uint64_t reverse_hap_dropped_duplicate_source_frames = 0;
    std::optional<double> reverse_hap_last_source_ts;
    std::uint32_t decoder_queue_depth_last = 0;
    std::uint32_t decoder_queue_depth_max = 0;
    std::optional<double> decoder_queue_depth_avg;
    std::optional<double> decoder_displayed_frame_age_ms_last;
    std::optional<double> decoder_displayed_frame_age_ms_max;
    std::optional<double> decoder_displayed_frame_age_ms_avg;
    std::uint64_t decoder_dropped_queued_frames_on_direction_change = 0;
    std::optional<double> first_frame_after_play_ms_last;
    std::optional<double> first_frame_after_seek_ms_last;
    std::optional<double> first_frame_after_play_ms_max;
    std::optional<double> first_frame_after_seek_ms_max;
    std::uint64_t loop_wrap_count = 0;
    std::uint64_t loop_lookahead_seeded_count = 0;
    std::uint64_t loop_sync_prime_seeded_count = 0;
    std::optional<double> loop_wrap_latency_ms_last;
    std::optional<double> loop_wrap_latency_ms_max;
    std::optional<double> loop_wrap_pts_gap_ms_last;
    std::optional<double> loop_wrap_pts_gap_ms_max;
    bool operator==(const DecoderMetricsInfo&) const = default;
};

}  // namespace ipc
