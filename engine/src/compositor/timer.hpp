#pragma once
// What a timer layer shows and how the operator's actions move it. Pure
// functions over the record: the caller passes the wall-clock time in, so a
// frame draws every timer layer from one instant and tests need no clock.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "compositor/layer_source.hpp"
#include "compositor/source_defaults.hpp"

namespace compositor {

// Seconds counted so far, never below 0; a running timer adds the time since
// its reference.
float timer_effective_elapsed_seconds(const LayerSource::Timer& timer, std::int64_t now_unix_ms);

// "01:05:09", "05:09.4", "05" and the like; hours appear from one hour on even
// when show_hours is false. Negative and NaN inputs show as zero.
std::string format_timer_duration(float seconds, bool show_hours, bool show_seconds, bool show_deciseconds);

// The whole text of the layer, prefix and suffix included. local_time is only
// read in clock mode.
std::string timer_display_text(const LayerSource::Timer& timer, std::int64_t now_unix_ms,
                               const std::tm& local_time);

Color timer_text_color(const LayerSource::Timer& timer, std::int64_t now_unix_ms);

// Timer layers with the same key are the same timer (a take does not restart
// it): "instance:" and the trimmed instance id when that is not blank, else
// "layer:" and the layer id as it is.
std::string timer_identity_key(const LayerSource::Timer& timer, std::string_view layer_id);

// Applies a control action ("start", "stop", "+1m", ...). Returns false and
// leaves the timer untouched when the action is unknown.
bool apply_timer_action(LayerSource::Timer& timer, std::string_view action, std::int64_t now_unix_ms);

// The host's local time at a wall-clock instant, for clock mode.
std::tm local_time_of(std::int64_t unix_ms);

}  // namespace compositor
