#pragma once
// What a take asks of a screen before its buses change: which preview timers
// start over as they reach the programme, and how long the transition runs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "switcher/screen.hpp"

namespace screen_assembly {

// Restarts (elapsed 0, running, referenced at now_unix_ms) every timer on
// the preview bus whose identity key is not among `program_timer_keys` (a
// timer new to the programme) or that asks to restart on every take.
// Returns how many it restarted.
std::size_t restart_promoted_timers_on_take(switcher::Screen& screen, const std::set<std::string>& program_timer_keys,
                                            std::int64_t now_unix_ms);

// A layer's own transition length from the slider timings; no layer carries one.
std::optional<float> layer_slider_transition_duration_secs(const switcher::Layer& layer);

// The longest slider timing of the screen's layers when there is one above
// 0, else the default, never below 0 (a default that is not a number gives 0).
float resolve_take_duration_secs_from_slider_timings(const switcher::Screen& screen, float default_seconds);

// Layer timeline animations never run as part of a take.
constexpr bool switcher_timeline_animation_enabled() { return false; }

}  // namespace screen_assembly
