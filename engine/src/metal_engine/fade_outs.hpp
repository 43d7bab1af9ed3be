#pragma once
// Fade-outs of layers that left the programme on a take, and of PDF layers
// that turned a page: the copies are drawn above the programme until their
// timelines finish.
#include <array>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "metal_engine/fadeout_store.hpp"

namespace metal_engine {

struct RenderState;
struct LayerTimelineSettings;

// The eight timeline settings a layer carries.
LayerTimelineSettings timeline_settings_of(const Layer& layer);

// Each (layer, programme timeline key): the timeline moves to its outgoing
// key and, when the layer has a fade-out, starts fading at `now` (the tick's
// frame time) from its alpha at that instant.
void trigger_fadeout_on_take(RenderState& engine, std::vector<std::pair<Layer, std::string>> layers,
                             std::chrono::steady_clock::time_point now);
void trigger_layer_fadeout_snapshot(RenderState& engine, const std::string& scope, const std::string& bus,
                                    const Layer& layer, float duration, std::chrono::steady_clock::time_point now);

// Media ids the fading copies still show, by kind: video, image, capture,
// AirPlay, NDI, Syphon, display-link, ISF shader, TouchEngine.
using FadeoutMediaRefs = std::array<std::set<std::string>, 9>;
FadeoutMediaRefs get_active_fadeout_media_refs(const RenderState& engine);

struct FadingOutItem {
    std::string key;
    const FadeoutEntry* entry = nullptr;
};
// The current scope's entries by z order (stable).
std::vector<FadingOutItem> select_fading_out(const RenderState& engine);
// Drops the entries whose timelines finished, with their snapshots and timelines.
void complete_fadeouts(RenderState& engine, const std::vector<std::string>& completed);
// The same for the finished fades of every scope, also of scopes no longer
// rendered, so fading copies and their timelines never pile up.
void expire_finished_fadeouts(RenderState& engine, std::chrono::steady_clock::time_point now);

}  // namespace metal_engine
