#include "metal_engine/layer_animation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "metal_engine/layer_animation_pool.hpp"

namespace metal_engine {
namespace {

using effects::UserEffectAnimMode;
using effects::UserEffectAnimWaveform;

std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void compress(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// SipHash-1-3 with both keys 0 (one compression round, three finalisation rounds).
std::uint64_t siphash13(const std::vector<std::uint8_t>& bytes) {
    SipState state;
    const std::size_t full = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < full; i += 8) {
        std::uint64_t m = 0;
        for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(bytes[i + b]) << (8 * b);
        state.compress(m);
    }
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
    for (std::size_t i = full; i < bytes.size(); ++i) last |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - full));
    state.compress(last);
    state.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

class Animator {
public:
    Animator(const AnimationMap& map, std::string prefix, float time)
        : map_(map), prefix_(std::move(prefix)), time_(time) {}

    std::string seed(std::string_view key) const {
        std::string s = prefix_;
        s.append(":").append(key);
        return s;
    }

    void number(float& value, std::string_view key, float min, float max) const {
        value = for_key(key, seed(key), value, min, max);
    }
    float for_key(std::string_view key, const std::string& seed_key, float value, float min, float max) const {
        auto it = map_.find(std::string(key));
        if (it == map_.end()) return value;
        return apply_user_effect_numeric_animation(it->second, seed_key, value, min, max, time_);
    }
    float aliases(std::initializer_list<std::string_view> keys, const std::string& seed_key, float value, float min,
                  float max) const {
        for (const auto key : keys) {
            if (map_.contains(std::string(key))) {
                std::string alias_seed = seed_key;
                alias_seed.append(":").append(key);
                return for_key(key, alias_seed, value, min, max);
            }
        }
        return value;
    }
    bool any(std::initializer_list<std::string_view> keys) const {
        return std::any_of(keys.begin(), keys.end(), [&](std::string_view key) { return map_.contains(std::string(key)); });
    }
    template <std::size_t N>
    void colour(std::array<float, N>& colour, std::string_view key) const {
        static constexpr std::array<std::string_view, 4> channels{"r", "g", "b", "a"};
        const std::string base_seed = seed(key);
        for (std::size_t i = 0; i < N; ++i) {
            std::string channel_key(key);
            channel_key.append(".").append(channels[i]);
            std::string channel_seed = base_seed;
            channel_seed.append(":").append(channels[i]);
            colour[i] = for_key(channel_key, channel_seed, colour[i], 0.0f, 1.0f);
        }
    }
    template <class Integer>
    void integer(Integer& value, std::string_view key, float min, float max) const {
        float animated = static_cast<float>(value);
        number(animated, key, min, max);
        value = static_cast<Integer>(std::clamp(std::round(animated), min, max));
    }

private:
    const AnimationMap& map_;
    std::string prefix_;
    float time_;
};

void animate_general(Layer& layer, const Animator& a) {
    a.number(layer.opacity, "opacity", 0, 1);
    a.number(layer.hsb.hue, "effects.hsb.hue", -0.5f, 0.5f);
    a.number(layer.hsb.saturation, "effects.hsb.saturation", -1, 1);
    a.number(layer.hsb.brightness, "effects.hsb.brightness", -1, 1);
    a.number(layer.hsb.contrast, "effects.hsb.contrast", -1, 1);
    a.number(layer.black_key.strength, "effects.black_key.strength", 0, 1);
    a.number(layer.black_key.contrast, "effects.black_key.contrast", 0, 1);
    a.number(layer.chroma_key.tolerance, "effects.chroma_key.tolerance", 0, 1);
    a.number(layer.chroma_key.softness, "effects.chroma_key.softness", 0, 1);
    a.number(layer.chroma_key.spill, "effects.chroma_key.spill", 0, 1);
    a.colour(layer.border.color, "effects.border.color");
    a.colour(layer.border.shadow_color, "effects.border.shadow_color");
    a.number(layer.chroma_key.color[0], "effects.chroma_key.color.r", 0, 1);
    a.number(layer.chroma_key.color[1], "effects.chroma_key.color.g", 0, 1);
    a.number(layer.chroma_key.color[2], "effects.chroma_key.color.b", 0, 1);
    a.number(layer.mirror.offset_x, "effects.mirror.offset_x", -1, 1);
    a.number(layer.mirror.offset_y, "effects.mirror.offset_y", -1, 1);
    a.number(layer.slide2d.offset_x, "effects.slide2d.offset_x", -1, 1);
    a.number(layer.slide2d.offset_y, "effects.slide2d.offset_y", -1, 1);
    a.number(layer.blur.amount, "effects.blur.amount", 0, 100);
    a.number(layer.strobe.speed, "effects.strobe.speed", 0, 60);
    a.number(layer.strobe.fade, "effects.strobe.fade", 0, 1);
    a.colour(layer.strobe.color, "effects.strobe.color");
    a.number(layer.border.size, "effects.border.size", 0, 2048);
    a.number(layer.border.radius, "effects.border.radius", 0, 1);
    a.number(layer.border.feather, "effects.border.feather", 0, 100);
    a.number(layer.border.feather_opacity, "effects.border.feather_opacity", 0, 1);
    a.number(layer.border.shadow_distance, "effects.border.shadow_distance", 0, 4096);
    a.number(layer.border.shadow_angle, "effects.border.shadow_angle", -360, 360);
    a.number(layer.border.shadow_spread, "effects.border.shadow_spread", 0, 1);
    a.number(layer.border.shadow_strength, "effects.border.shadow_strength", 0, 1);
    a.number(layer.border.shadow_blur, "effects.border.shadow_blur", 0, 2048);
    a.number(layer.border.shadow_opacity, "effects.border.shadow_opacity", 0, 1);
    a.number(layer.upscale.factor, "effects.upscale.factor", 1, 4);
    a.integer(layer.upscale.quality, "effects.upscale.quality", 0, 2);
    a.number(layer.frame_blend.softness, "effects.frame_blend.softness", 0, 1);
    a.number(layer.frame_blend.hold, "effects.frame_blend.hold", 0, 1);
    a.number(layer.playback_speed, "playback_speed", 0.01f, 4);
}

void animate_transform(Layer& layer, const Animator& a, float w, float h) {
    const float half_w = std::max(w * 0.5f, 1.0f);
    const float half_h = std::max(h * 0.5f, 1.0f);
    float px = std::clamp(layer.x, -2.0f, 2.0f) * half_w;
    float py = std::clamp(layer.y, -2.0f, 2.0f) * half_h;
    px = a.aliases({"position.x", "transform.position_px.x"}, a.seed("position.x"), px, -w, w);
    py = a.aliases({"position.y", "transform.position_px.y"}, a.seed("position.y"), py, -h, h);
    layer.x = std::clamp(px / half_w, -2.0f, 2.0f);
    layer.y = std::clamp(py / half_h, -2.0f, 2.0f);
    layer.x = std::clamp(a.aliases({"transform.position.x"}, a.seed("transform.position.x"), layer.x, -2, 2), -2.0f, 2.0f);
    layer.y = std::clamp(a.aliases({"transform.position.y"}, a.seed("transform.position.y"), layer.y, -2, 2), -2.0f, 2.0f);

    const bool width_animated = a.any({"size.w", "transform.size.w", "transform.scale.x"});
    const bool height_animated = a.any({"size.h", "transform.size.h", "transform.scale.y"});
    float sx = std::clamp(layer.scale_x, 0.02f, 8.0f);
    float sy = std::clamp(layer.scale_y, 0.02f, 8.0f);
    float pw = a.aliases({"size.w", "transform.size.w"}, a.seed("size.w"), std::max(sx * w, 1.0f), 1, 16384);
    float ph = a.aliases({"size.h", "transform.size.h"}, a.seed("size.h"), std::max(sy * h, 1.0f), 1, 16384);
    sx = std::clamp(pw / w, 0.02f, 8.0f);
    sy = std::clamp(ph / h, 0.02f, 8.0f);
    sx = a.aliases({"transform.scale.x"}, a.seed("transform.scale.x"), sx, 0.02f, 8);
    sy = a.aliases({"transform.scale.y"}, a.seed("transform.scale.y"), sy, 0.02f, 8);
    if (layer.lock_aspect_ratio && std::isfinite(layer.aspect_ratio) && layer.aspect_ratio > 0.0f) {
        if (width_animated && !height_animated) {
            pw = std::max(sx * w, 1.0f);
            ph = std::max(pw / layer.aspect_ratio, 1.0f);
            sy = std::clamp(ph / h, 0.02f, 8.0f);
        } else if (height_animated && !width_animated) {
            ph = std::max(sy * h, 1.0f);
            pw = std::max(ph * layer.aspect_ratio, 1.0f);
            sx = std::clamp(pw / w, 0.02f, 8.0f);
        }
    }
    layer.scale_x = std::clamp(sx, 0.02f, 8.0f);
    layer.scale_y = std::clamp(sy, 0.02f, 8.0f);

    auto crop = [&](std::uint32_t& edge, std::string_view plain, std::string_view transform) {
        const float value = a.aliases({plain, transform}, a.seed(plain), static_cast<float>(edge), 0, 16384);
        edge = static_cast<std::uint32_t>(std::clamp(std::round(value), 0.0f, 16384.0f));
    };
    crop(layer.crop.top, "crop.top", "transform.crop.top");
    crop(layer.crop.bottom, "crop.bottom", "transform.crop.bottom");
    crop(layer.crop.left, "crop.left", "transform.crop.left");
    crop(layer.crop.right, "crop.right", "transform.crop.right");
}

void animate_source(Layer& layer, const Animator& a) {
    std::visit(
        [&](auto& source) {
            using T = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<T, sources::Solid>) {
                a.colour(source.color, "source.color");
            } else if constexpr (std::is_same_v<T, sources::Checkerboard>) {
                a.colour(source.color_a, "source.color_a");
                a.colour(source.color_b, "source.color_b");
                a.number(source.size, "source.size", 1, 1024);
            } else if constexpr (std::is_same_v<T, sources::Gradient>) {
                a.colour(source.color_start, "source.color_start");
                a.colour(source.color_end, "source.color_end");
                a.number(source.angle, "source.angle", 0, 360);
            } else if constexpr (std::is_same_v<T, sources::Shape>) {
                a.colour(source.fill_color, "source.fill_color");
                a.colour(source.stroke_color, "source.stroke_color");
                a.number(source.stroke_width, "source.stroke_width", 0, 0.45f);
                a.number(source.corner_radius, "source.corner_radius", 0, 0.5f);
                a.number(source.size, "source.size", 0.05f, 1);
                a.number(source.size_x, "source.size_x", 0.02f, 1);
                a.number(source.size_y, "source.size_y", 0.02f, 1);
                a.number(source.skew_x, "source.skew_x", -1, 1);
                a.number(source.skew_y, "source.skew_y", -1, 1);
                a.number(source.perspective_x, "source.perspective_x", -0.9f, 0.9f);
                a.number(source.perspective_y, "source.perspective_y", -0.9f, 0.9f);
                a.number(source.soft_edge, "source.soft_edge", 0, 0.5f);
                a.integer(source.sides, "source.sides", 3, 12);
            } else if constexpr (std::is_same_v<T, sources::Noise>) {
                a.number(source.seed, "source.seed", 0, 100000);
            } else if constexpr (std::is_same_v<T, sources::TestPattern>) {
                a.number(source.speed, "source.speed", 0, 4);
                a.number(source.line_width, "source.line_width", 1, 512);
                a.integer(source.direction, "source.direction", 0, 1);
            } else if constexpr (std::is_same_v<T, sources::Stroboscope>) {
                a.colour(source.color_a, "source.color_a");
                a.colour(source.color_b, "source.color_b");
                a.number(source.speed, "source.speed", 0, 32);
            } else if constexpr (std::is_same_v<T, sources::Text>) {
                a.number(source.font_size, "source.font_size", 8, 800);
                a.number(source.line_spacing, "source.line_spacing", 0.1f, 4);
                a.number(source.padding, "source.padding", 0, 1000);
                a.colour(source.text_color, "source.text_color");
                a.colour(source.background_color, "source.background_color");
            } else if constexpr (std::is_same_v<T, sources::Timer>) {
                a.number(source.duration_seconds, "source.duration_seconds", 0, 432000);
                a.number(source.elapsed_seconds, "source.elapsed_seconds", 0, 432000);
                a.number(source.warning_threshold_seconds, "source.warning_threshold_seconds", 0, 7200);
                a.number(source.critical_threshold_seconds, "source.critical_threshold_seconds", 0, 7200);
                a.number(source.font_size, "source.font_size", 8, 800);
                a.number(source.line_spacing, "source.line_spacing", 0.1f, 4);
                a.number(source.padding, "source.padding", 0, 1000);
                a.colour(source.text_color, "source.text_color");
                a.colour(source.warning_text_color, "source.warning_text_color");
                a.colour(source.critical_text_color, "source.critical_text_color");
                a.colour(source.background_color, "source.background_color");
            }
            // Plug-in generator inputs are animated by the plug-in runtime,
            // which this build does not have.
        },
        layer.source);
}

}  // namespace

double user_effect_random01(std::string_view key, std::int64_t cycle) {
    std::vector<std::uint8_t> bytes(key.begin(), key.end());
    bytes.push_back(0xFF);
    const auto value = static_cast<std::uint64_t>(cycle);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return static_cast<double>(siphash13(bytes)) / 18446744073709551616.0;
}

float apply_user_effect_numeric_animation(const effects::UserEffectParamAnimation& animation, std::string_view seed_key,
                                          float value, float min, float max, float time) {
    const float lo = std::min(min, max);
    const float hi = std::max(min, max);
    if (!animation.enabled) return std::clamp(value, lo, hi);
    if (hi - lo <= 1.1920929e-7f) return lo;
    const double speed = std::clamp(std::abs(static_cast<double>(animation.speed_hz)), 0.0001, 1000.0);
    double phase = std::fmod(static_cast<double>(animation.phase), 1.0);
    if (phase < 0.0) phase += 1.0;
    const double x = static_cast<double>(time) * speed + phase;
    const double cycle = std::floor(x);
    double h = x - cycle;
    if (animation.mode == UserEffectAnimMode::ping_pong) h = h <= 0.5 ? 2.0 * h : 2.0 * (1.0 - h);
    switch (animation.waveform) {
        case UserEffectAnimWaveform::ramp: break;
        case UserEffectAnimWaveform::triangle: h = h <= 0.5 ? 2.0 * h : 2.0 * (1.0 - h); break;
        case UserEffectAnimWaveform::sine: h = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * h); break;
        case UserEffectAnimWaveform::square: h = h < 0.5 ? 0.0 : 1.0; break;
        case UserEffectAnimWaveform::random: h = user_effect_random01(seed_key, static_cast<std::int64_t>(cycle)); break;
    }
    const double rin = std::clamp(static_cast<double>(animation.range_in), 0.0, 1.0);
    const double rout = std::clamp(static_cast<double>(animation.range_out), 0.0, 1.0);
    const double target = lo + (hi - lo) * (rin + (rout - rin) * h);
    const double amount = std::clamp(static_cast<double>(animation.amount), 0.0, 1.0);
    return std::clamp(static_cast<float>(value + (target - value) * amount), lo, hi);
}

std::optional<float> sample_curve_channel_norm(const effects::LayerCurveChannel& channel, float position) {
    std::vector<effects::LayerCurvePoint> points;
    for (const auto& point : channel.points) {
        if (std::isfinite(point.t) && std::isfinite(point.v)) points.push_back(point);
    }
    if (points.empty()) return std::nullopt;
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
    const float x = std::clamp(position, 0.0f, 1.0f);
    if (x <= points.front().t) return std::clamp(points.front().v, 0.0f, 1.0f);
    if (x >= points.back().t) return std::clamp(points.back().v, 0.0f, 1.0f);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        if (a.t <= x && x <= b.t) {
            if (std::abs(b.t - a.t) <= 1.1920929e-7f) return std::clamp(a.v, 0.0f, 1.0f);
            const float u = std::clamp((x - a.t) / (b.t - a.t), 0.0f, 1.0f);
            return std::clamp(a.v + (b.v - a.v) * u, 0.0f, 1.0f);
        }
    }
    return std::clamp(points.back().v, 0.0f, 1.0f);
}

void apply_layer_curve_channels_to_animations(const Layer& layer, AnimationMap& animations, float time) {
    if (layer.curve_editor.channels.empty()) return;
    const float position =
        std::clamp(layer.curve_position ? *layer.curve_position : std::abs(time - std::trunc(time)), 0.0f, 1.0f);
    for (const auto& [id, channel] : layer.curve_editor.channels) {
        if (!channel.edited) continue;
        const std::string key = effects::driven_parameter_key(id, channel);
        if (key.empty()) continue;
        const auto level = sample_curve_channel_norm(channel, position);
        if (!level) continue;
        effects::UserEffectParamAnimation fixed;
        fixed.enabled = true;
        fixed.waveform = UserEffectAnimWaveform::ramp;
        fixed.mode = UserEffectAnimMode::forward;
        fixed.speed_hz = 1.0f;
        fixed.amount = 1.0f;
        fixed.phase = 0.0f;
        fixed.range_in = *level;
        fixed.range_out = *level;
        animations.insert_or_assign(key, fixed);
    }
}

Layer layer_with_animated_parameters(const Layer& layer, std::uint32_t width, std::uint32_t height, float time) {
    Layer copy = layer;
    if (layer.parameter_animations.empty() && layer.curve_editor.channels.empty()) return copy;
    apply_layer_curve_channels_to_animations(layer, copy.parameter_animations, time);
    const Animator animator(copy.parameter_animations, "layer:" + layer.id, time);
    const float w = static_cast<float>(std::max<std::uint32_t>(width, 1));
    const float h = static_cast<float>(std::max<std::uint32_t>(height, 1));
    animate_general(copy, animator);
    animate_transform(copy, animator, w, h);
    animate_source(copy, animator);
    return copy;
}

std::vector<Layer> layers_with_animated_parameters(const std::vector<Layer>& layers, std::uint32_t width,
                                                   std::uint32_t height, float time, LayerAnimationPool& pool) {
    std::vector<Layer> animated(layers.size());
    const auto animate_one = [&](std::size_t index) {
        animated[index] = layer_with_animated_parameters(layers[index], width, height, time);
    };
    // Each copy is written to its own index, so the order is the input's
    // whichever worker finishes first; a short list is not worth the hand-off.
    if (layers.size() >= kParallelAnimationMinLayers) {
        pool.for_each_index(layers.size(), animate_one);
    } else {
        for (std::size_t index = 0; index < layers.size(); ++index) animate_one(index);
    }
    return animated;
}

}  // namespace metal_engine
