#include "metal_engine/render_caches.hpp"

#include <algorithm>

#include "common/concat.hpp"
#include "common/logging.hpp"
#include "metal_engine/render_state.hpp"

namespace metal_engine {
namespace {

using Clock = std::chrono::steady_clock;

// Victims come from the time map, oldest first; the bound counts the map
// that holds the textures.
template <class Evict>
void evict_oldest(std::size_t held, std::size_t bound,
                  const std::unordered_map<std::string, Clock::time_point>& last_used, Evict evict) {
    if (held <= bound) return;
    std::vector<std::pair<Clock::time_point, std::string>> by_age;
    by_age.reserve(last_used.size());
    for (const auto& [key, instant] : last_used) by_age.emplace_back(instant, key);
    std::sort(by_age.begin(), by_age.end());
    const std::size_t count = std::min(held - bound, by_age.size());
    for (std::size_t i = 0; i < count; ++i) evict(by_age[i].second);
}

}  // namespace

void evict_lru_cached_frames(RenderState& engine) {
    evict_oldest(engine.current_frames.size(), 16, engine.cached_frame_last_used, [&](const std::string& id) {
        engine.current_frames.erase(id);
        engine.previous_frames.erase(id);
        engine.frame_jumps.erase(id);
        engine.cached_frame_last_used.erase(id);
    });
}

void evict_lru_upscaled_textures(RenderState& engine) {
    evict_oldest(engine.upscaled_textures.size(), 8, engine.upscaled_texture_last_used, [&](const std::string& key) {
        engine.upscaled_textures.erase(key);
        engine.upscaled_texture_last_used.erase(key);
    });
}

void garbage_collect(RenderState& engine, const std::unordered_set<std::string>& videos_in_use, Clock::time_point now) {
    if (now - engine.last_gc < std::chrono::seconds(60)) return;
    common::log_info("[GC] Starting periodic garbage collection...");
    engine.last_gc = now;
    evict_lru_cached_frames(engine);
    evict_lru_upscaled_textures(engine);
    // A paused clip that a layer still shows has no fresh frame but must keep
    // its decoder, or the layer goes blank until the clip is loaded again.
    std::erase_if(engine.videos, [&](const auto& entry) {
        return !engine.current_frames.contains(entry.first) && !engine.previous_frames.contains(entry.first) &&
               !videos_in_use.contains(entry.first);
    });
    common::log_info(common::concat("[GC] Complete. Cached frames: ", engine.current_frames.size(),
                                    ", Upscaled textures: ", engine.upscaled_textures.size(),
                                    ", Videos: ", engine.videos.size()));
}

void invalidate_media_frame_cache(RenderState& engine, const std::string& media_id) {
    engine.current_frames.erase(media_id);
    engine.previous_frames.erase(media_id);
    engine.frame_jumps.erase(media_id);
    engine.cached_frame_last_used.erase(media_id);
    engine.cadence_states.erase(media_id);
    engine.frame_blender->remove_video(media_id);
}

void invalidate_media_timing_cache_keep_current(RenderState& engine, const std::string& media_id,
                                                Clock::time_point now) {
    engine.previous_frames.erase(media_id);
    engine.frame_jumps.erase(media_id);
    engine.cadence_states.erase(media_id);
    engine.frame_blender->remove_video(media_id);
    if (engine.current_frames.contains(media_id)) engine.cached_frame_last_used[media_id] = now;
}

std::string layer_video_switch_key(std::string_view bus, std::string_view layer_id) {
    std::string key(bus);
    key.append(":").append(layer_id);
    return key;
}

void refresh_layer_video_switch_state(RenderState& engine, const std::vector<Layer>& pgm,
                                      const std::vector<Layer>& pvw, Clock::time_point now) {
    for (const auto& [layers, bus] : {std::pair{&pgm, "pgm"}, std::pair{&pvw, "pvw"}}) {
        for (const auto& layer : *layers) {
            const auto* video = std::get_if<sources::Video>(&layer.source);
            if (video == nullptr) continue;
            const std::string key = layer_video_switch_key(bus, layer.id);
            auto hold = engine.layer_video_switch_holds.find(key);
            if (engine.current_frames.contains(video->video_id)) {
                // DXV clips defer the switch while their motion settles; no
                // DXV decoder exists in this build, so a frame always switches.
                engine.layer_last_videos[key] = video->video_id;
                if (hold != engine.layer_video_switch_holds.end()) engine.layer_video_switch_holds.erase(hold);
                continue;
            }
            auto last = engine.layer_last_videos.find(key);
            if (last == engine.layer_last_videos.end() || last->second == video->video_id) {
                if (hold != engine.layer_video_switch_holds.end()) engine.layer_video_switch_holds.erase(hold);
                continue;
            }
            if (hold != engine.layer_video_switch_holds.end() && hold->second.waiting_for == video->video_id) continue;
            LayerVideoSwitchHold replacement{std::nullopt, video->video_id, now};
            if (auto frame = engine.current_frames.find(last->second); frame != engine.current_frames.end()) {
                replacement.frame = frame->second;
            }
            engine.layer_video_switch_holds.insert_or_assign(key, std::move(replacement));
        }
    }
}

void prune_layer_video_switch_state(RenderState& engine, const std::vector<Layer>& pgm, const std::vector<Layer>& pvw) {
    std::unordered_set<std::string> keys;
    for (const auto& layer : pgm) keys.insert(layer_video_switch_key("pgm", layer.id));
    for (const auto& layer : pvw) keys.insert(layer_video_switch_key("pvw", layer.id));
    std::erase_if(engine.layer_video_switch_holds, [&](const auto& entry) { return !keys.contains(entry.first); });
}

const RenderVideoFrame* resolve_layer_video_frame_for_switch(const RenderState& engine, std::string_view bus,
                                                             const std::string& layer_id,
                                                             const std::string& video_id) {
    if (auto hold = engine.layer_video_switch_holds.find(layer_video_switch_key(bus, layer_id));
        hold != engine.layer_video_switch_holds.end() && hold->second.waiting_for == video_id) {
        return hold->second.frame ? &*hold->second.frame : nullptr;
    }
    if (auto frame = engine.current_frames.find(video_id); frame != engine.current_frames.end()) return &frame->second;
    return nullptr;
}

}  // namespace metal_engine
