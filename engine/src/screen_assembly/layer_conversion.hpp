#pragma once
// The one place where a switcher layer becomes a renderer layer, and the
// small helpers the rest of the assembly, the multiviewer and the timeline
// and grid paths share: blend and transition maps, the signed-scale guard,
// viewport effects and the transform / pixel-rectangle geometry.
#include <string_view>
#include <utility>

#include "compositor/layer_source.hpp"
#include "effects/layer_effects.hpp"
#include "metal_engine/layer.hpp"
#include "switcher/layer.hpp"

namespace engine {
struct SwitcherState;
}
namespace metal_engine {
class MetalEngine;
}
namespace timeline {
struct TimelineLayerOverrides;
}

namespace screen_assembly {

struct PixelRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const PixelRect&) const = default;
};

// Reads the renderer only for a "video" source (its loaded video's opacity).
metal_engine::Layer convert_switcher_layer_to_metal(const switcher::Layer& layer,
                                                    const metal_engine::MetalEngine& renderer);
// The renderer kind for a switcher source; "timeline" and "pixelhue" draw a
// transparent solid, "capture" keeps its capture id only.
metal_engine::LayerSourceType switcher_source_to_metal(const compositor::LayerSource& source);
// The built-in effect groups in the renderer's units (percent and degrees to
// fractions), upscale disabled, the user-effect chain copied.
void apply_switcher_effects_to_metal(metal_engine::Layer& layer, const effects::LayerEffects& effects);

metal_engine::BlendMode switcher_blend_mode_to_metal(switcher::BlendMode mode);
metal_engine::BusTransitionStyle switcher_transition_type_to_metal(switcher::TransitionType type);
// Within -8..8 (NaN: 1), never closer to 0 than 0.02, keeping the sign.
float sanitize_signed_scale(float value);

// (ftb, freeze) of one bus; (false, false) when never set.
std::pair<bool, bool> viewport_effect_state(const engine::SwitcherState& switching, std::string_view screen_id,
                                            std::string_view bus);

PixelRect transform_to_pixel_rect(const compositor::Transform& transform, std::uint32_t canvas_width,
                                  std::uint32_t canvas_height);
compositor::Transform transform_from_pixel_rect(std::uint32_t canvas_width, std::uint32_t canvas_height,
                                                PixelRect rect);

// After grid overrides: a slot with no aspect ratio of its own unlocks the framing.
void clear_framing_aspect_when_unset(metal_engine::Layer& layer, const timeline::TimelineLayerOverrides& overrides);

}  // namespace screen_assembly
