#pragma once
// Facts a take or cut picks out of switcher layers before the buses change,
// and the renderer copy that lets an outgoing programme layer fade out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "metal_engine/layer.hpp"
#include "switcher/layer.hpp"

namespace engine {

// The identity key of a timer layer; none for other kinds.
std::optional<std::string> take_timer_key(const switcher::Layer& layer);

// A requested length in milliseconds as seconds; none when none was asked.
std::optional<float> take_duration_seconds(std::optional<std::uint64_t> duration_ms);

// For a programme layer that has a renderer layer in `program_layers`, a copy
// of it that does nothing but fade out over `fade_seconds`, keyed
// "{screen}:pgm:{layer}"; none when `enabled` is off or the layer is unknown.
std::optional<std::pair<metal_engine::Layer, std::string>> pgm_fadeout_copy(
    std::string_view screen_id, const std::string& layer_id,
    const std::unordered_map<std::string, metal_engine::Layer>& program_layers, bool enabled, float fade_seconds);

}  // namespace engine
