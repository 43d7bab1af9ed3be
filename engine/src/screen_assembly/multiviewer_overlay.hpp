#pragma once
// The frame a multiviewer screen draws around each tile: four coloured
// border bars (red for a program bus, green for a preview bus, near white for
// anything else), a dark label strip and a one-line label naming the source,
// the layer and the source's own resolution. Also the multiviewer render rate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compositor/layer_source.hpp"
#include "metal_engine/layer.hpp"
#include "screen_assembly/multiviewer_labels.hpp"
#include "screen_assembly/renderer_access.hpp"
#include "settings/screens.hpp"

namespace switcher {
struct Screen;
}

namespace screen_assembly {

using CompositionProfiles = std::unordered_map<std::string, settings::CompositionSettings>;

// The per-tick copies the frame loop makes for the overlay.
struct MultiviewerInputs {
    CompositionProfiles composition_profiles;
    ScreenLabels screen_labels;
};

// "__multiviewer_" part ":" screen id ":" tile layer id.
std::string multiviewer_overlay_layer_id(std::string_view part, std::string_view screen_id,
                                         std::string_view layer_id);

// Does nothing for a screen that is not a multiviewer or has no size.
void append_multiviewer_overlay_layers(std::string_view screen_id, const switcher::Screen& screen,
                                       std::uint32_t width, std::uint32_t height,
                                       const metal_engine::MetalEngine& renderer, const MultiviewerInputs& inputs,
                                       const LiveSourceManagers& managers, std::vector<metal_engine::Layer>& layers);

metal_engine::Layer multiviewer_overlay_base_layer(std::string id, std::int32_t z_order,
                                                   metal_engine::LayerSourceType source,
                                                   const compositor::Transform& transform);

// Each part at least 1.
std::pair<std::uint32_t, std::uint32_t> multiviewer_source_original_resolution(
    const compositor::LayerSource& source, std::uint32_t fallback_width, std::uint32_t fallback_height,
    const metal_engine::MetalEngine& renderer, const CompositionProfiles& profiles,
    const LiveSourceManagers& managers);

// The multiviewer's rate from the main rate and the target and cap settings
// (OV_MULTIVIEWER_TARGET_FPS, OV_MULTIVIEWER_MAX_FPS as parsed below).
double multiviewer_render_target_fps_with(double main_fps, std::optional<double> target_fps,
                                          std::optional<double> max_fps);
// A set value that is a finite decimal number above 0, clamped to 1..240.
std::optional<double> parse_multiviewer_fps_setting(const std::optional<std::string>& value);

}  // namespace screen_assembly
