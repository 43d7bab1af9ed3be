#pragma once
// The renderer's per-clip playback metrics, copied into the engine state's
// map that the web API and the telemetry read.
#include <vector>

#include "metal_engine/playback_metrics.hpp"

namespace engine {

struct MediaCaches;

// Replaces the whole map: a clip that was unloaded leaves it with its record.
void publish_video_playback_metrics(MediaCaches& caches, const std::vector<metal_engine::VideoPlaybackMetrics>& records);

}  // namespace engine
