#include "engine_state/telemetry_status.hpp"

#include <algorithm>

#include "engine_state/media_caches.hpp"
#include "engine_state/switcher_state.hpp"
#include "switcher/switcher.hpp"
#include "timeline/timeline_registry.hpp"

namespace engine {

namespace {

void add_layer_status(LayerStatusLists& lists, const std::string& screen_id, const char* bus,
                      const switcher::Layer& layer) {
    if (!layer.effects.user_effects.empty()) {
        lists.user_effects.push_back({screen_id, bus, layer.id, layer.effects.user_effects});
    }
    if (const auto* touch = layer.source.get_if<compositor::LayerSource::Touch>()) {
        lists.touch.push_back({screen_id, bus, layer.id, touch->tox_id, touch->inputs});
    } else if (const auto* shader = layer.source.get_if<compositor::LayerSource::Shader>()) {
        lists.shader.push_back({screen_id, bus, layer.id, shader->shader_id, shader->instance_id, shader->inputs});
    }
}

}  // namespace

ipc::VideoStatusInfo video_status_record(const std::string& video_id, const CachedVideoInfo& info) {
    ipc::VideoStatusInfo status;
    status.video_id = video_id;
    status.current_time = info.position_seconds;
    status.duration = info.duration_seconds;
    status.is_playing = info.playing;
    status.play_direction = info.play_direction;
    status.playback_mode = info.playback_mode;
    status.seek_in = info.seek_in;
    status.seek_out = info.seek_out;
    return status;
}

std::vector<ipc::VideoStatusInfo> video_status_list(const MediaCaches& media) {
    std::vector<ipc::VideoStatusInfo> list;
    const auto cache = media.video_info_cache.read();
    list.reserve(cache->size());
    for (const auto& [video_id, info] : *cache) {
        list.push_back(video_status_record(video_id, info));
    }
    return list;
}

std::vector<ipc::VideoPlaybackMetricsInfo> sorted_playback_metrics(const MediaCaches& media) {
    std::vector<ipc::VideoPlaybackMetricsInfo> records;
    {
        const auto metrics = media.video_playback_metrics.read();
        records.reserve(metrics->size());
        for (const auto& entry : *metrics) {
            records.push_back(entry.second);
        }
    }
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.video_id < b.video_id; });
    return records;
}

std::vector<ipc::TimelinePlaybackStatusInfo> timeline_playback_status(const timeline::TimelineRegistry&) {
    return {};
}

LayerStatusLists layer_status_lists(const switcher::Switcher& switcher) {
    LayerStatusLists lists;
    for (const std::string& screen_id : switcher.list_screens()) {
        const switcher::Screen* screen = switcher.get_screen(screen_id);
        if (screen == nullptr) {
            continue;
        }
        for (const switcher::Layer& layer : screen->pgm.layers) {
            add_layer_status(lists, screen_id, "pgm", layer);
        }
        for (const switcher::Layer& layer : screen->pvw.layers) {
            add_layer_status(lists, screen_id, "pvw", layer);
        }
    }
    return lists;
}

std::map<std::string, float> collect_audio_levels_for_layers(const SwitcherState&) {
    return {};
}

}  // namespace engine
