#include "screen_assembly/take_support.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/timer.hpp"

namespace screen_assembly {

std::size_t restart_promoted_timers_on_take(switcher::Screen& screen, const std::set<std::string>& program_timer_keys,
                                            std::int64_t now_unix_ms) {
    std::size_t restarted = 0;
    for (switcher::Layer& layer : screen.pvw.layers) {
        auto* timer = layer.source.get_if<compositor::LayerSource::Timer>();
        if (timer == nullptr) {
            continue;
        }
        if (program_timer_keys.contains(compositor::timer_identity_key(*timer, layer.id)) && !timer->restart_on_take) {
            continue;
        }
        timer->elapsed_seconds = 0.0f;
        timer->running = true;
        timer->reference_unix_ms = now_unix_ms;
        ++restarted;
    }
    return restarted;
}

std::optional<float> layer_slider_transition_duration_secs(const switcher::Layer&) { return std::nullopt; }

float resolve_take_duration_secs_from_slider_timings(const switcher::Screen& screen, float default_seconds) {
    float longest = 0.0f;
    for (const switcher::LayerStack* stack : {&screen.pgm, &screen.pvw}) {
        for (const switcher::Layer& layer : stack->layers) {
            if (const auto own = layer_slider_transition_duration_secs(layer)) {
                longest = std::max(longest, *own);
            }
        }
    }
    if (longest > 0.0f) {
        return longest;
    }
    return std::isnan(default_seconds) ? 0.0f : std::max(default_seconds, 0.0f);
}

}  // namespace screen_assembly
