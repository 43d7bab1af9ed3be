#pragma once
// What the screen assembly reads of a grid playing on a layer: the per-tick
// runtime entry with its resolved slots, and the conversions of a slot into
// a renderer source with its layer settings. The grid sync fills the entries;
// until it exists they stay empty and a grid layer draws its placeholder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compositor/layer_source.hpp"
#include "metal_engine/layer.hpp"
#include "switcher/presentation.hpp"
#include "timeline/layer_overrides.hpp"

namespace metal_engine {
class MetalEngine;
}

namespace grid {

struct GridResolvedLayer {
    std::string layer_id;
    std::string slot_id;
    compositor::LayerSource source;
    switcher::BlendMode blend_mode = switcher::BlendMode::normal;
    std::int32_t z_order = 0;
    std::optional<std::string> cut_fill_mask_layer_id;
    timeline::TimelineLayerOverrides overrides;  // the slot's layer settings, already sanitised
};

struct GridRuntimeEntry {
    std::string runtime_key;  // screen id and bus are its first two ":" pieces
    std::string grid_id;      // normalised
    std::vector<GridResolvedLayer> layers;  // in resolution order
};

// By runtime key; built before the screens are assembled and read-only there.
using GridRuntimeEntries = std::unordered_map<std::string, GridRuntimeEntry>;

struct SlotSource {
    metal_engine::LayerSourceType source;
    std::optional<timeline::TimelineLayerOverrides> overrides;
};

// The renderer's screen source of the grid's program screen ("pgm"); none
// when no id can be formed or when `screen_id` is that program screen.
std::optional<metal_engine::LayerSourceType> grid_program_screen_source_for_grid(
    std::string_view grid_id, std::optional<std::string_view> screen_id);

timeline::TimelineLayerOverrides grid_layer_overrides_for_resolved(const GridResolvedLayer& layer,
                                                                   const metal_engine::MetalEngine& renderer);
// The slot's source as the renderer draws it, with its overrides; writes the
// slot video's opacity into `opacity_factor` when the renderer knows it.
SlotSource grid_resolved_source_to_metal(std::string_view grid_id, const GridResolvedLayer& layer,
                                         const metal_engine::MetalEngine& renderer, float& opacity_factor,
                                         bool all_videos);
// The runtime id of the grid layer that a mask reference names:
// "__grd_mask__:" host layer "::" grid id "::" that layer's id; none when the
// reference is blank, names the layer itself or names no resolved layer.
std::optional<std::string> grid_cut_fill_mask_runtime_layer_id(std::string_view host_layer_id,
                                                               std::string_view grid_id,
                                                               const std::vector<GridResolvedLayer>& layers,
                                                               std::string_view layer_id,
                                                               const std::optional<std::string>& mask_layer_id);

}  // namespace grid
