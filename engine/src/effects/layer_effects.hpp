#pragma once
// The effect parameters of one layer: eleven fixed groups and the chain of
// user effects. Holders (switcher layers, timeline clips, grid slots, patches)
// keep them by value. The fixed groups are copied for every layer every frame,
// so they hold no text and no containers: copying, defaulting and comparing
// them never allocates. JSON forms are in layer_effects_json.hpp.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "json/value.hpp"

namespace effects {

using Rgb = std::array<float, 3>;
using Rgba = std::array<float, 4>;

// ---- colour adjustment and keying -------------------------------------------------------

struct HsbEffect {
    bool enabled = false;
    float hue = 0.0f;         // degrees of hue shift
    float saturation = 0.0f;  // percent change
    float brightness = 0.0f;  // percent change
    float contrast = 0.0f;    // percent change
    bool operator==(const HsbEffect&) const = default;
};

// The value an absent "remove_black" takes; the default group uses it too.
constexpr bool default_remove_black() { return true; }

struct BlackKeyEffect {
    bool enabled = false;
    float strength = 0.5f;  // fraction 0..1
    float contrast = 0.5f;  // fraction 0..1, applied to luminance before keying
    bool remove_black = default_remove_black();  // carried only; the renderer has no such member
    bool invert = false;    // true keys light pixels instead of dark ones
    bool operator==(const BlackKeyEffect&) const = default;
};

struct ChromaKeyEffect {
    bool enabled = false;
    Rgb color{0.0f, 1.0f, 0.0f};
    float tolerance = 0.3f;
    float softness = 0.1f;
    float spill = 0.5f;
    bool operator==(const ChromaKeyEffect&) const = default;
};

// ---- mirror, slide, blur, strobe --------------------------------------------------------

// Positions 0..3 are the renderer's mirror mode numbers.
enum class MirrorMode : std::uint8_t { off, x, y, xy };

struct MirrorEffect {
    bool enabled = false;
    MirrorMode mode = MirrorMode::off;
    float offset_x = 0.0f;  // percent of the layer's width
    float offset_y = 0.0f;  // percent of the layer's height
    bool operator==(const MirrorEffect&) const = default;
};

struct Slide2dEffect {
    bool enabled = false;
    float offset_x = 0.0f;  // percent of the layer's width, wrapping around
    float offset_y = 0.0f;  // percent of the layer's height, wrapping around
    bool operator==(const Slide2dEffect&) const = default;
};

struct BlurEffect {
    bool enabled = false;
    float amount = 0.0f;  // pixels of the source picture
    bool operator==(const BlurEffect&) const = default;
};

struct StrobeEffect {
    static constexpr Rgba default_color() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr float default_speed() { return 8.0f; }

    bool enabled = false;
    Rgba color = default_color();  // alpha is how strongly the flash covers the picture
    float speed = default_speed();  // flashes per second
    float fade = 0.0f;              // 0 hard edges .. 1 softest
    bool operator==(const StrobeEffect&) const = default;
};

// ---- border and shadow ------------------------------------------------------------------

struct BorderEffect {
    bool enabled = false;
    float x_offset = 0.0f;  // percent; the renderer's border drawing ignores it
    float y_offset = 0.0f;  // percent; the renderer's border drawing ignores it
    float size = 0.0f;      // layer pixels, inward from the rounded outline
    Rgba color{1.0f, 1.0f, 1.0f, 1.0f};
    float radius = 0.0f;    // percent, 100 = half the smaller side
    float feather = 0.0f;   // layer pixels
    float feather_opacity = 1.0f;
    Rgba shadow_color{0.0f, 0.0f, 0.0f, 0.5f};
    float shadow_distance = 0.0f;  // layer pixels
    float shadow_angle = 45.0f;    // degrees
    float shadow_spread = 0.0f;    // fraction of half the smaller side
    float shadow_strength = 1.0f;
    float shadow_blur = 0.0f;      // layer pixels
    float shadow_opacity = 1.0f;
    bool operator==(const BorderEffect&) const = default;
};

// ---- upscale and frame blend ------------------------------------------------------------

enum class LayerUpscaleMode : std::uint8_t { spatial, temporal };

struct UpscaleEffect {
    static constexpr float default_factor() { return 1.0f; }
    static constexpr std::uint8_t default_quality() { return 1; }

    bool enabled = false;
    float factor = default_factor();  // result size as a multiple of the source size
    std::uint8_t quality = default_quality();
    LayerUpscaleMode mode = LayerUpscaleMode::spatial;
    bool operator==(const UpscaleEffect&) const = default;
};

struct FrameBlendEffect {
    static constexpr float default_softness() { return 0.5f; }

    bool enabled = false;
    std::uint8_t mode = 0;  // handed to the renderer unchanged
    float softness = default_softness();
    float hold = 0.0f;  // fraction of a frame's time shown alone; the renderer limits it to 0..0.95
    bool operator==(const FrameBlendEffect&) const = default;
};

// ---- audio ------------------------------------------------------------------------------

struct AudioEffect {
    static constexpr float default_volume() { return 1.0f; }

    float volume = default_volume();  // linear factor
    bool mute = false;
    float gain_db = 0.0f;
    // The band gains travel with the group but no audio path applies them.
    float eq_low = 0.0f;
    float eq_mid = 0.0f;
    float eq_high = 0.0f;
    bool operator==(const AudioEffect&) const = default;
};

// ---- user effect chain ------------------------------------------------------------------

enum class UserEffectType : std::uint8_t { isf, tox, ovfx };
enum class UserEffectAnimMode : std::uint8_t { forward, ping_pong };
enum class UserEffectAnimWaveform : std::uint8_t { ramp, triangle, sine, square, random };

struct UserEffectParamAnimation {
    static constexpr float default_speed_hz() { return 0.25f; }
    static constexpr float default_amount() { return 1.0f; }
    static constexpr float default_range_out() { return 1.0f; }

    bool enabled = false;
    UserEffectAnimWaveform waveform = UserEffectAnimWaveform::ramp;
    UserEffectAnimMode mode = UserEffectAnimMode::forward;
    float speed_hz = default_speed_hz();  // cycles per second
    float amount = default_amount();      // share of the animated value
    float phase = 0.0f;                   // fraction of one cycle
    float range_in = 0.0f;                // fractions of the input's declared range
    float range_out = default_range_out();
    bool operator==(const UserEffectParamAnimation&) const = default;
};

struct UserShaderEffect {
    static constexpr bool default_enabled() { return true; }

    std::string id;
    UserEffectType effect_type = UserEffectType::isf;
    std::string shader_id;
    std::string name;
    bool enabled = default_enabled();
    // Ordered maps: the written order of names is free, and sorted is reproducible.
    std::map<std::string, json::Value> inputs;
    std::map<std::string, UserEffectParamAnimation> animations;
    bool operator==(const UserShaderEffect&) const = default;
};

// ---- the set ----------------------------------------------------------------------------

struct LayerEffects {
    HsbEffect hsb;
    BlackKeyEffect black_key;
    ChromaKeyEffect chroma_key;
    MirrorEffect mirror;
    Slide2dEffect slide2d;
    BlurEffect blur;
    StrobeEffect strobe;
    BorderEffect border;
    UpscaleEffect upscale;
    FrameBlendEffect frame_blend;
    AudioEffect audio;
    std::vector<UserShaderEffect> user_effects;
    // Member order is the comparison order; it stops at the first difference.
    bool operator==(const LayerEffects&) const = default;
};

// Whether a clip's or slot's set was never edited, so the layer keeps its own.
bool is_neutral(const LayerEffects& effects);

}  // namespace effects
