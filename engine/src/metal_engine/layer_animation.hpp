#pragma once
// Parameter animations and curve channels of a layer, applied to a copy of
// it at the animation time before the layer is drawn.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metal_engine/layer.hpp"

namespace metal_engine {

using AnimationMap = std::map<std::string, effects::UserEffectParamAnimation>;

// A number in 0..1 fixed by the key and the cycle (SipHash-1-3, keys 0).
double user_effect_random01(std::string_view key, std::int64_t cycle);
float apply_user_effect_numeric_animation(const effects::UserEffectParamAnimation& animation, std::string_view seed_key,
                                          float value, float min, float max, float time);
std::optional<float> sample_curve_channel_norm(const effects::LayerCurveChannel& channel, float position);
// Edited curve channels become fixed-level animations of their parameters.
void apply_layer_curve_channels_to_animations(const Layer& layer, AnimationMap& animations, float time);

// A copy of the layer with its animations applied for a composition of
// width x height at `time` seconds; touches no shared state.
Layer layer_with_animated_parameters(const Layer& layer, std::uint32_t width, std::uint32_t height, float time);

// Lists at least this long are animated on the data-parallel pool.
inline constexpr std::size_t kParallelAnimationMinLayers = 4;

class LayerAnimationPool;

// The animated copy of every layer of a bus's list, in the list's order;
// longer lists are spread over the pool.
std::vector<Layer> layers_with_animated_parameters(const std::vector<Layer>& layers, std::uint32_t width,
                                                   std::uint32_t height, float time, LayerAnimationPool& pool);

}  // namespace metal_engine
