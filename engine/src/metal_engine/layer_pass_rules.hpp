#pragma once
// The small rules the per-frame layer pass is built on: fractions and pixel
// conversions, easing, the layer transition envelope, which bus weights a
// transition style uses, and predicates over layers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metal_engine/layer.hpp"

namespace metal_engine {

// value / size clamped to 0..1; 0 for an empty size.
float fraction_of(float value, std::uint32_t size);
// fraction (clamped to 0..1) of size, rounded, as pixels; 0 for an empty size.
std::uint32_t fraction_to_pixels(std::uint32_t size, float fraction);

struct Interpolated {
    float value;
    float step;  // (b - a) x t
};
Interpolated interpolate(float a, float b, float t);

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// Each edge as a fraction of its own rectangle's size, interpolated by t and
// turned into pixels of the output size.
LayerCrop blend_crop(const LayerCrop& a, PixelSize size_a, const LayerCrop& b, PixelSize size_b, float t,
                     PixelSize output);

// Smoothstep of x clamped to 0..1.
float ease(float x);
// 0 at both ends, 1 in the middle.
float pulse(float x);

// A layer's own entry and exit timings for a transition, in seconds.
struct LayerTransitionTimings {
    float pre_delay = 0.0f;
    float fade_in = 0.0f;
    float hold = 0.0f;
    float fade_out_wait = 0.0f;
    float fade_out = 0.0f;
    std::optional<float> total_duration;
};

struct LayerTransitionWeights {
    float entry_a;
    float entry_b;
    float exit;
};

// The layer's entry and exit weights at transition progress x (0..1). With
// no hold the layer never fades out.
LayerTransitionWeights layer_transition_envelope(const LayerTransitionTimings& timings, float x);

// Fade and layer move hand the buses over at the half (the first pair of bus
// weights); every other style crosses them (the second pair).
bool uses_handover_weights(BusTransitionStyle style);

// The part of a layer id before its first "::" (the whole id without one).
std::string_view base_layer_id(std::string_view id);

bool is_cut_fill_layer(const Layer& layer);
// The layer's mask reference, trimmed; none when blank or absent.
std::optional<std::string> cut_fill_mask_reference(const Layer& layer);
// Drawn, frame blending on and slower than real time.
bool is_frame_blend_candidate(const Layer& layer);

}  // namespace metal_engine
