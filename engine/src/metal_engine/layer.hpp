#pragma once
// The renderer's own description of one layer (`Layer`) and its small value
// types. Plain values: every copy owns all it holds and refers to no renderer
// state. The screen assembly converts switcher layers into these each tick.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "compositor/layer_source.hpp"
#include "effects/curve_editor.hpp"
#include "effects/layer_effects.hpp"

namespace metal_engine {

enum class FitMode : std::uint8_t { Fit = 0, Fill = 1 };
enum class FlipMode : std::uint8_t { Off = 0, Horizontal = 1, Vertical = 2, Both = 3 };

// The code is the layer shader's blend code.
enum class BlendMode : std::uint32_t {
    Normal = 0,
    Add = 1,
    Screen = 2,
    Multiply = 3,
    Overlay = 4,
    Lighten = 5,
    Darken = 6,
    Difference = 7,
    CutFill = 8,
};

enum class BusTransitionStyle : std::uint8_t {
    Fade = 0,
    Crossfade = 1,
    Blur = 2,
    PushMerge = 3,
    ZoomMerge = 4,
    ParallaxMerge = 5,
    LayerMove = 6,
};

struct LayerCrop {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    bool operator==(const LayerCrop&) const = default;
};

// These groups have the effect model's fields and defaults; the screen
// assembly has already turned percent and degree values into fractions.
using HsbEffect = effects::HsbEffect;
using ChromaKeyEffect = effects::ChromaKeyEffect;
using MirrorEffect = effects::MirrorEffect;
using Slide2dEffect = effects::Slide2dEffect;
using BlurEffect = effects::BlurEffect;
using StrobeEffect = effects::StrobeEffect;
using BorderEffect = effects::BorderEffect;
using UserShaderEffect = effects::UserShaderEffect;

// The renderer's defaults differ from the effect model's in these three.
struct BlackKeyEffect {
    float strength = 0.0f;
    float contrast = 0.5f;
    bool enabled = false;
    bool invert = false;
    bool operator==(const BlackKeyEffect&) const = default;
};

struct UpscaleEffect {
    float factor = 0.0f;
    std::uint8_t quality = 0;
    bool enabled = false;
    effects::LayerUpscaleMode mode = effects::LayerUpscaleMode::spatial;
    static UpscaleEffect disabled() { return {}; }
    bool operator==(const UpscaleEffect&) const = default;
};

struct FrameBlendEffect {
    float softness = 0.0f;
    float hold = 0.0f;
    std::uint8_t mode = 0;
    bool enabled = false;
    bool operator==(const FrameBlendEffect&) const = default;
};

namespace sources = compositor::source_kinds;

// What a layer shows; the index of each alternative is its kind number.
using LayerSourceType =
    std::variant<sources::Video, sources::Image, sources::Capture, sources::AirPlay, sources::Ndi, sources::Syphon,
                 sources::OrvaneDisplay, sources::Screen, sources::Solid, sources::OvfxGenerator,
                 sources::Checkerboard, sources::Gradient, sources::Shape, sources::Noise, sources::TestPattern,
                 sources::Stroboscope, sources::Text, sources::Timer, sources::Shader, sources::Touch>;

// Kinds 0..7 show a texture that comes from outside the renderer.
bool is_texture_source(const LayerSourceType& source);

struct Layer {
    std::string id;
    std::int32_t z_order = 0;
    LayerSourceType source = sources::Solid{};
    float opacity = 1.0f;
    BlendMode blend_mode = BlendMode::Normal;
    std::optional<std::string> cut_fill_mask_layer_id;
    float x = 0.0f;
    float y = 0.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    float rotation = 0.0f;  // radians
    bool visible = true;
    HsbEffect hsb;
    BlackKeyEffect black_key;
    ChromaKeyEffect chroma_key;
    MirrorEffect mirror;
    Slide2dEffect slide2d;
    BlurEffect blur;
    StrobeEffect strobe;
    BorderEffect border;
    float aspect_ratio = 0.0f;
    bool lock_aspect_ratio = false;
    FitMode fit_mode = FitMode::Fit;
    LayerCrop crop;
    FlipMode flip = FlipMode::Off;
    UpscaleEffect upscale = UpscaleEffect::disabled();
    float playback_speed = 1.0f;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> shader_resolution;
    FrameBlendEffect frame_blend;
    std::vector<UserShaderEffect> user_effects;
    bool timeline_enabled = false;
    float timeline_pre_fade = 0.0f;
    float timeline_fade_in = 0.0f;
    float timeline_hold = 0.0f;
    float timeline_fade_out_wait = 0.0f;
    float timeline_fade_out = 0.0f;
    std::string timeline_loop_mode = "manual";
    bool timeline_trigger_on_take = false;
    float transition_pre_delay = 0.0f;
    float transition_fade_in = 0.0f;
    float transition_hold = 0.0f;
    float transition_fade_out_wait = 0.0f;
    float transition_fade_out = 0.0f;
    std::optional<BusTransitionStyle> timeline_transition_override;
    std::map<std::string, effects::UserEffectParamAnimation> parameter_animations;
    effects::LayerCurveEditor curve_editor;
    // Where curve channels are sampled (0..1): set by timeline playback to the
    // clip's progress; unset on switcher layers, whose curves repeat every
    // second of the animation clock.
    std::optional<float> curve_position;
    std::optional<std::string> pdf_instance_id;
};

}  // namespace metal_engine
