#include "metal_engine/render_caches.hpp"

#include <algorithm>
#include <cmath>

#include "common/concat.hpp"
#include "common/logging.hpp"
#include "metal_engine/render_state.hpp"

namespace metal_engine {
namespace {

using Clock = std::chrono::steady_clock;

// A slot shows its previous clip for at most this long while the new one has no frame.
constexpr auto kSwitchHoldLimit = std::chrono::seconds(2);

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
        const bool idle = !engine.current_frames.contains(entry.first) &&
                          !engine.previous_frames.contains(entry.first) && !videos_in_use.contains(entry.first);
        if (idle) engine.collected_video_ids.push_back(entry.first);
        return idle;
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

bool should_defer_layer_switch_for_dxv_motion(const RenderState& engine, const std::string& video_id,
                                              Clock::time_point held_since, Clock::time_point now) {
    const auto loaded = engine.videos.find(video_id);
    if (loaded == engine.videos.end() || !loaded->second) return false;
    const RenderVideoSource& video = *loaded->second;
    if (!video.is_dxv_source() || !video.is_playing()) return false;
    if (now - held_since > kSwitchHoldLimit) return false;
    const double fps = video.fps();
    const double tolerance = std::isfinite(fps) && fps > 1.0 ? std::clamp(1.05 / fps, 0.01, 0.06) : 0.02;
    const double duration = std::max(video.duration(), 0.0);
    const double in_point = std::clamp(video.seek_in().value_or(0.0), 0.0, duration);
    const double position = video.current_time();
    if (std::isfinite(position) && position > in_point + tolerance) return false;
    const auto cached = engine.current_frames.find(video_id);
    if (cached == engine.current_frames.end()) return true;
    const RenderVideoFrame& frame = cached->second;
    const bool source_time_usable =
        frame.source_timestamp && std::isfinite(*frame.source_timestamp) && *frame.source_timestamp >= 0.0;
    const double shown = source_time_usable ? *frame.source_timestamp : frame.timestamp;
    return !std::isfinite(shown) || !(shown > in_point + tolerance);
}

void refresh_layer_video_switch_state_for_bus(RenderState& engine, std::string_view bus,
                                              const std::vector<Layer>& layers, Clock::time_point now) {
    for (const auto& layer : layers) {
        const auto* video = std::get_if<sources::Video>(&layer.source);
        if (video == nullptr) continue;
        const std::string key = layer_video_switch_key(bus, layer.id);
        auto hold = engine.layer_video_switch_holds.find(key);
        const bool holding_for_this = hold != engine.layer_video_switch_holds.end() &&
                                      hold->second.target_video_id == video->video_id;
        if (engine.current_frames.contains(video->video_id)) {
            if (holding_for_this &&
                should_defer_layer_switch_for_dxv_motion(engine, video->video_id, hold->second.held_since, now)) {
                continue;
            }
            engine.layer_current_videos[key] = video->video_id;
            if (hold != engine.layer_video_switch_holds.end()) engine.layer_video_switch_holds.erase(hold);
            continue;
        }
        const auto current = engine.layer_current_videos.find(key);
        if (current == engine.layer_current_videos.end() || current->second == video->video_id) {
            if (hold != engine.layer_video_switch_holds.end()) engine.layer_video_switch_holds.erase(hold);
            continue;
        }
        if (holding_for_this) continue;
        if (hold != engine.layer_video_switch_holds.end()) engine.layer_video_switch_holds.erase(hold);
        // The hold keeps its own reference to the textures, so the previous
        // clip's cache may be invalidated while the slot still shows them.
        if (const auto frame = engine.current_frames.find(current->second); frame != engine.current_frames.end()) {
            engine.layer_video_switch_holds.insert_or_assign(key,
                                                             LayerVideoSwitchHold{frame->second, video->video_id, now});
        }
    }
}

void refresh_layer_video_switch_state(RenderState& engine, const std::vector<Layer>& pgm,
                                      const std::vector<Layer>& pvw, Clock::time_point now) {
    refresh_layer_video_switch_state_for_bus(engine, "pgm", pgm, now);
    refresh_layer_video_switch_state_for_bus(engine, "pvw", pvw, now);
}

void prune_layer_video_switch_state(RenderState& engine, const std::vector<Layer>& pgm, const std::vector<Layer>& pvw,
                                    Clock::time_point now) {
    std::unordered_set<std::string> keys;
    for (const auto& [layers, bus] : {std::pair{&pgm, "pgm"}, std::pair{&pvw, "pvw"}}) {
        for (const auto& layer : *layers) {
            if (std::holds_alternative<sources::Video>(layer.source)) keys.insert(layer_video_switch_key(bus, layer.id));
        }
    }
    std::erase_if(engine.layer_current_videos, [&](const auto& entry) { return !keys.contains(entry.first); });
    for (auto hold = engine.layer_video_switch_holds.begin(); hold != engine.layer_video_switch_holds.end();) {
        if (!keys.contains(hold->first)) {
            hold = engine.layer_video_switch_holds.erase(hold);
        } else if (now - hold->second.held_since > kSwitchHoldLimit) {
            // The slot also forgets the clip it held, or the next refresh
            // would hold that clip's frame again: after 2 s it shows nothing
            // until its new clip has a frame.
            engine.layer_current_videos.erase(hold->first);
            hold = engine.layer_video_switch_holds.erase(hold);
        } else {
            ++hold;
        }
    }
}

const RenderVideoFrame* resolve_layer_video_frame_for_switch(const RenderState& engine, std::string_view bus,
                                                             const std::string& layer_id,
                                                             const std::string& video_id) {
    if (auto hold = engine.layer_video_switch_holds.find(layer_video_switch_key(bus, layer_id));
        hold != engine.layer_video_switch_holds.end() && hold->second.target_video_id == video_id) {
        return &hold->second.frame;
    }
    if (auto frame = engine.current_frames.find(video_id); frame != engine.current_frames.end()) return &frame->second;
    return nullptr;
}

}  // namespace metal_engine
