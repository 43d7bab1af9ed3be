#pragma once
// Small numeric and clock helpers shared by the engine state, the
// dispatcher and the timer layers.
#include <chrono>

namespace engine {

// 128 bits so a wall clock far in the future never wraps.
__extension__ typedef unsigned __int128 UnixMillis;

// value when it is finite, else fallback.
float finite_or(float value, float fallback);
// finite_or, then clamped to [min_value, max_value]; the fallback is clamped
// too, so a caller's out-of-range fallback cannot escape the range.
// Callers pass min_value <= max_value.
float finite_clamp(float value, float min_value, float max_value, float fallback);

// Whole milliseconds since 1970-01-01 00:00 UTC; 0 for earlier instants.
UnixMillis unix_time_ms_at(std::chrono::system_clock::time_point instant);
// unix_time_ms_at of the wall clock now.
UnixMillis unix_time_ms_now();
// The same reading; the timer layers call it under their own name.
UnixMillis timer_now_unix_ms();

}  // namespace engine
