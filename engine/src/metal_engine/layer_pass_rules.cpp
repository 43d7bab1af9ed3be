#include "metal_engine/layer_pass_rules.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"

namespace metal_engine {

float fraction_of(float value, std::uint32_t size) {
    if (size == 0) return 0.0f;
    return std::clamp(value / static_cast<float>(size), 0.0f, 1.0f);
}

std::uint32_t fraction_to_pixels(std::uint32_t size, float fraction) {
    if (size == 0) return 0;
    const float pixels = std::round(std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(size));
    return static_cast<std::uint32_t>(std::clamp(pixels, 0.0f, static_cast<float>(size)));
}

Interpolated interpolate(float a, float b, float t) {
    const float step = (b - a) * t;
    return {a + step, step};
}

LayerCrop blend_crop(const LayerCrop& a, PixelSize size_a, const LayerCrop& b, PixelSize size_b, float t,
                     PixelSize output) {
    auto edge = [&](std::uint32_t LayerCrop::*member, std::uint32_t PixelSize::*extent) {
        const float from = fraction_of(static_cast<float>(a.*member), size_a.*extent);
        const float to = fraction_of(static_cast<float>(b.*member), size_b.*extent);
        return fraction_to_pixels(output.*extent, interpolate(from, to, t).value);
    };
    return {edge(&LayerCrop::top, &PixelSize::height), edge(&LayerCrop::bottom, &PixelSize::height),
            edge(&LayerCrop::left, &PixelSize::width), edge(&LayerCrop::right, &PixelSize::width)};
}

float ease(float x) {
    const float c = std::clamp(x, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

float pulse(float x) {
    return std::max(1.0f - std::abs(2.0f * x - 1.0f), 0.0f);
}

LayerTransitionWeights layer_transition_envelope(const LayerTransitionTimings& timings, float x) {
    constexpr float kEpsilon = 0.0001f;
    const float pre = std::max(timings.pre_delay, 0.0f);
    const float in = std::max(timings.fade_in, 0.0f);
    const float hold = std::max(timings.hold, 0.0f);
    const float wait = std::max(timings.fade_out_wait, 0.0f);
    const float out = std::max(timings.fade_out, 0.0f);
    const float entry_end = pre + in;
    const float exit_start = entry_end + hold + wait;
    const float progress = std::clamp(x, 0.0f, 1.0f);
    const float r = timings.total_duration && *timings.total_duration > kEpsilon
                        ? progress * *timings.total_duration
                        : progress * std::max(exit_start + out, entry_end);
    if (entry_end <= kEpsilon) return {ease(x), ease(x), 1.0f};
    const float entry_t = in <= kEpsilon ? (r >= pre ? 1.0f : 0.0f) : std::clamp((r - pre) / in, 0.0f, 1.0f);
    float exit = 1.0f;
    if (hold > kEpsilon && r >= exit_start) {
        exit = out <= kEpsilon ? 0.0f : 1.0f - ease(std::clamp((r - exit_start) / out, 0.0f, 1.0f));
    }
    const float entry = ease(entry_t);
    return {entry, entry, std::clamp(exit, 0.0f, 1.0f)};
}

bool uses_handover_weights(BusTransitionStyle style) {
    return style == BusTransitionStyle::Fade || style == BusTransitionStyle::LayerMove;
}

std::string_view base_layer_id(std::string_view id) {
    const auto separator = id.find("::");
    return separator == std::string_view::npos ? id : id.substr(0, separator);
}

bool is_cut_fill_layer(const Layer& layer) {
    return layer.blend_mode == BlendMode::CutFill;
}

std::optional<std::string> cut_fill_mask_reference(const Layer& layer) {
    if (!layer.cut_fill_mask_layer_id) return std::nullopt;
    const std::string_view reference = common::trim_unicode_whitespace(*layer.cut_fill_mask_layer_id);
    if (reference.empty()) return std::nullopt;
    return std::string(reference);
}

bool is_frame_blend_candidate(const Layer& layer) {
    return layer.visible && layer.frame_blend.enabled && layer.playback_speed < 1.0f;
}

}  // namespace metal_engine
