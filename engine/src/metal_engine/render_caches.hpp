#pragma once
// Bounds on the per-video frame cache and the upscaled-texture cache, the
// periodic collection that releases unused decoders, and the video-switch
// holds that keep a layer's previous clip on screen until its new clip shows.
#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "metal_engine/layer.hpp"
#include "metal_engine/render_video.hpp"

namespace metal_engine {

struct RenderState;

// At 17 or more cached videos, evicts the least recently used down to 16.
void evict_lru_cached_frames(RenderState& engine);
// At 9 or more upscaled textures, evicts the least recently used down to 8.
void evict_lru_upscaled_textures(RenderState& engine);
// At most once a minute: bounds both caches and releases the decoders of
// videos that have no cached frame and that no layer of this render uses.
// Their ids wait in `collected_video_ids` for the clips' owner to unload them.
void garbage_collect(RenderState& engine, const std::unordered_set<std::string>& videos_in_use,
                     std::chrono::steady_clock::time_point now);
void invalidate_media_frame_cache(RenderState& engine, const std::string& media_id);
void invalidate_media_timing_cache_keep_current(RenderState& engine, const std::string& media_id,
                                                std::chrono::steady_clock::time_point now);

std::string layer_video_switch_key(std::string_view bus, std::string_view layer_id);
// Per layer slot: the clip it showed last, and a hold on that clip's last
// frame while the slot's new clip has none.
void refresh_layer_video_switch_state(RenderState& engine, const std::vector<Layer>& pgm,
                                      const std::vector<Layer>& pvw, std::chrono::steady_clock::time_point now);
void refresh_layer_video_switch_state_for_bus(RenderState& engine, std::string_view bus,
                                              const std::vector<Layer>& layers,
                                              std::chrono::steady_clock::time_point now);
// Forgets slots whose layer is gone and holds older than 2 s.
void prune_layer_video_switch_state(RenderState& engine, const std::vector<Layer>& pgm, const std::vector<Layer>& pvw,
                                    std::chrono::steady_clock::time_point now);
// A playing DXV clip keeps the previous clip's frame until it is visibly
// moving past its in point (at most 2 s after the hold began).
bool should_defer_layer_switch_for_dxv_motion(const RenderState& engine, const std::string& video_id,
                                              std::chrono::steady_clock::time_point held_since,
                                              std::chrono::steady_clock::time_point now);
// The held frame when the layer's hold waits for this video, else the
// video's current frame, else nothing.
const RenderVideoFrame* resolve_layer_video_frame_for_switch(const RenderState& engine, std::string_view bus,
                                                             const std::string& layer_id,
                                                             const std::string& video_id);

}  // namespace metal_engine
