#include "frame_loop/take_helpers.hpp"

#include "compositor/timer.hpp"

namespace engine {

std::optional<std::string> take_timer_key(const switcher::Layer& layer) {
    const auto* timer = layer.source.get_if<compositor::LayerSource::Timer>();
    if (timer == nullptr) {
        return std::nullopt;
    }
    return compositor::timer_identity_key(*timer, layer.id);
}

std::optional<float> take_duration_seconds(std::optional<std::uint64_t> duration_ms) {
    if (!duration_ms) {
        return std::nullopt;
    }
    return static_cast<float>(*duration_ms) / 1000.0f;
}

std::optional<std::pair<metal_engine::Layer, std::string>> pgm_fadeout_copy(
    std::string_view screen_id, const std::string& layer_id,
    const std::unordered_map<std::string, metal_engine::Layer>& program_layers, bool enabled, float fade_seconds) {
    std::string key(screen_id);
    key += ":pgm:";
    key += layer_id;
    const auto found = program_layers.find(layer_id);
    if (!enabled || found == program_layers.end()) {
        return std::nullopt;
    }
    metal_engine::Layer copy = found->second;
    // Only the fade-out of the copy runs; whatever timeline the layer had is dropped.
    copy.timeline_enabled = true;
    copy.timeline_trigger_on_take = false;
    copy.timeline_pre_fade = 0.0f;
    copy.timeline_fade_in = 0.0f;
    copy.timeline_hold = 0.0f;
    copy.timeline_fade_out_wait = 0.0f;
    copy.timeline_fade_out = fade_seconds;
    copy.timeline_loop_mode = "once";
    return std::pair{std::move(copy), std::move(key)};
}

}  // namespace engine
