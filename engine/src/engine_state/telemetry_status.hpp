#pragma once
// The status records that both the "telemetry" reply and the periodic
// "telemetry_update" event carry, made from the engine state's parts. Each
// reader takes its part's lock for the copy alone.
#include <map>
#include <string>
#include <vector>

#include "engine_state/requests.hpp"
#include "ipc/protocol/status_records.hpp"

namespace switcher {
class Switcher;
}
namespace timeline {
class TimelineRegistry;
}

namespace engine {

struct MediaCaches;
struct SwitcherState;

ipc::VideoStatusInfo video_status_record(const std::string& video_id, const CachedVideoInfo& info);

// One record per entry of the video information cache.
std::vector<ipc::VideoStatusInfo> video_status_list(const MediaCaches& media);

// The metrics of the last publication, by video id in byte order.
std::vector<ipc::VideoPlaybackMetricsInfo> sorted_playback_metrics(const MediaCaches& media);

// Playback state per loaded timeline. The registry keeps no playback state
// yet, so there is none to report.
std::vector<ipc::TimelinePlaybackStatusInfo> timeline_playback_status(const timeline::TimelineRegistry& registry);

struct LayerStatusLists {
    std::vector<ipc::ShaderLayerStatusInfo> shader;
    std::vector<ipc::TouchLayerStatusInfo> touch;
    std::vector<ipc::UserEffectsLayerStatusInfo> user_effects;
};

// Every screen the switcher lists, its program ("pgm") then its preview
// ("pvw") layers, in order: shader and component layers with their inputs,
// and layers that carry user effects.
LayerStatusLists layer_status_lists(const switcher::Switcher& switcher);

// Audio level per source key ("video:clip", …) of the sources that screen
// layers show. No audio pipeline measures levels yet, so there are none.
std::map<std::string, float> collect_audio_levels_for_layers(const SwitcherState& switching);

}  // namespace engine
