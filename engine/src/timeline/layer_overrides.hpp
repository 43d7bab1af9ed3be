#pragma once
// The per-clip (and per-grid-slot) layer settings that a timeline clip or a
// grid slot puts on the renderer layer that shows it. A plain value.
#include <array>
#include <map>
#include <optional>
#include <string>

#include "effects/curve_editor.hpp"
#include "effects/layer_effects.hpp"
#include "switcher/presentation.hpp"

namespace timeline {

struct TimelineLayerOverrides {
    std::array<float, 2> position{0.0f, 0.0f};
    std::array<float, 2> scale{1.0f, 1.0f};  // negative values mirror
    float rotation = 0.0f;
    float aspect_ratio = 0.0f;  // 0: the source has no ratio of its own and the layer keeps its own
    bool lock_aspect_ratio = false;
    float opacity = 1.0f;
    switcher::BlendMode blend_mode = switcher::BlendMode::normal;
    std::optional<std::string> cut_fill_mask_layer_id;
    switcher::FitMode fit_mode = switcher::FitMode::fit;
    switcher::LayerCrop crop;
    switcher::FlipMode flip = switcher::FlipMode::off;
    effects::LayerEffects effects;
    float playback_speed = 1.0f;
    std::map<std::string, effects::UserEffectParamAnimation> parameter_animations;
    effects::LayerCurveEditor curve_editor;
    float clip_progress = 0.0f;  // 0 at the clip's start, 1 at its end
    bool operator==(const TimelineLayerOverrides&) const = default;
};

}  // namespace timeline
