#pragma once
// One loaded clip's playback metrics as the renderer collects them: the
// clip's and the composition's rates, the decoder's own counters and how
// long each decoded frame stayed on screen. The frame loop copies each
// record, member for member, into the status record the web API serves.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/decoder_metrics_info.hpp"

namespace metal_engine {

struct VideoPlaybackMetrics : ipc::DecoderMetricsInfo {
    std::string video_id;
    double media_fps = 0.0;
    double composition_fps_hint = 0.0;
    double composition_fps_measured = 0.0;
    std::uint64_t composition_repeated_frames = 0;
    std::uint32_t composition_repeat_run_current = 0;
    std::uint32_t composition_repeat_run_max = 0;
    std::uint64_t composition_source_advances = 0;
    std::uint64_t cadence_interval_1 = 0;
    std::uint64_t cadence_interval_2 = 0;
    std::uint64_t cadence_interval_3 = 0;
    std::uint64_t cadence_interval_4_plus = 0;
    std::optional<double> cadence_avg_jitter_ms;  // none before the first frame change
    std::uint64_t cadence_stutter_events = 0;
    std::uint64_t sampled_at_unix_ms = 0;
    bool operator==(const VideoPlaybackMetrics&) const = default;
};

}  // namespace metal_engine
