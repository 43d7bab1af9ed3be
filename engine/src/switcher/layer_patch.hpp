#pragma once
// A partial update of one switcher layer. Every member is optional; applying
// a patch changes only what it carries, clamping and normalising some values
// on the way. Clients send patches inside control commands; the engine also
// builds them in code, starting from the empty patch, to announce its own
// changes. JSON forms are in layer_patch_json.hpp.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compositor/layer_source.hpp"
#include "effects/curve_editor.hpp"
#include "effects/layer_effects.hpp"
#include "switcher/layer.hpp"
#include "switcher/presentation.hpp"

namespace switcher {

// A member that can also remove the layer's value: absent (outer none) leaves
// the layer alone, an engaged outer holding none clears it, and a value sets it.
// `member.emplace()` gives the clearing state.
template <class T>
using Clearable = std::optional<std::optional<T>>;

struct TransformPatch {
    std::optional<std::array<float, 2>> position;
    std::optional<std::array<float, 2>> scale;
    std::optional<float> rotation;
    bool operator==(const TransformPatch&) const = default;
};

struct CropPatch {
    std::optional<std::uint32_t> top;
    std::optional<std::uint32_t> bottom;
    std::optional<std::uint32_t> left;
    std::optional<std::uint32_t> right;
    bool operator==(const CropPatch&) const = default;
};

// Width and height are merged with the layer's current size before the pair
// is judged, so one dimension can be sent alone.
struct ShaderResolutionPatch {
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    bool operator==(const ShaderResolutionPatch&) const = default;
};

// Each present group replaces the layer's group whole; groups are never merged.
struct EffectsPatch {
    std::optional<effects::HsbEffect> hsb;
    std::optional<effects::BlackKeyEffect> black_key;
    std::optional<effects::ChromaKeyEffect> chroma_key;
    std::optional<effects::MirrorEffect> mirror;
    std::optional<effects::Slide2dEffect> slide2d;
    std::optional<effects::BlurEffect> blur;
    std::optional<effects::StrobeEffect> strobe;
    std::optional<effects::BorderEffect> border;
    std::optional<effects::UpscaleEffect> upscale;
    std::optional<effects::FrameBlendEffect> frame_blend;
    std::optional<effects::AudioEffect> audio;
    std::optional<std::vector<effects::UserShaderEffect>> user_effects;
    bool operator==(const EffectsPatch&) const = default;
};

// The layer's members less id, seek_in and seek_out: a patch neither renames
// a layer nor moves its seek points. Declaration order is the JSON order.
struct LayerPatch {
    std::optional<std::int32_t> z_order;
    std::optional<float> opacity;
    std::optional<BlendMode> blend_mode;
    Clearable<std::string> cut_fill_mask_layer_id;
    std::optional<TransformPatch> transform;
    std::optional<compositor::LayerSource> source;
    std::optional<std::uint8_t> ndi_ptz_preset;
    std::optional<EffectsPatch> effects;
    std::optional<float> aspect_ratio;
    std::optional<bool> lock_aspect_ratio;
    std::optional<bool> transform_locked;
    std::optional<FitMode> fit_mode;
    std::optional<CropPatch> crop;
    std::optional<FlipMode> flip;
    std::optional<float> playback_speed;
    std::optional<std::string> video_playback_mode;
    std::optional<std::string> video_start_policy;
    std::optional<ShaderResolutionPatch> shader_resolution;
    std::optional<bool> restart_on_take;
    std::optional<bool> timeline_enabled;
    std::optional<float> timeline_pre_fade;
    std::optional<float> timeline_fade_in;
    std::optional<float> timeline_hold;
    std::optional<float> timeline_fade_out_wait;
    std::optional<float> timeline_fade_out;
    std::optional<std::string> timeline_loop_mode;
    std::optional<bool> timeline_trigger_on_take;
    std::optional<float> transition_pre_delay;
    std::optional<float> transition_fade_in;
    std::optional<float> transition_hold;
    std::optional<float> transition_fade_out_wait;
    std::optional<float> transition_fade_out;
    Clearable<TransitionType> timeline_transition_override;
    std::optional<bool> pdf_page_fade_enabled;
    std::optional<float> pdf_page_fade_duration;
    std::optional<bool> pdf_auto_advance_enabled;
    std::optional<float> pdf_auto_advance_interval;
    std::optional<std::string> pdf_playback_mode;
    std::optional<std::string> pdf_instance_id;
    std::optional<std::map<std::string, effects::UserEffectParamAnimation>> parameter_animations;
    std::optional<effects::LayerCurveEditor> curve_editor;

    // Member by member in declaration order, so a patch carrying both
    // "source" and "pdf_instance_id" ends with the latter. Cannot fail.
    void apply(Layer& layer) const;

    bool operator==(const LayerPatch&) const = default;
};

}  // namespace switcher
