#include "engine_state/state_helpers.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

float finite_or(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

float finite_clamp(float value, float min_value, float max_value, float fallback) {
    // A non-finite fallback would survive std::clamp as NaN; the bounds are
    // the only values left that are guaranteed finite.
    const float chosen = finite_or(value, fallback);
    if (std::isnan(chosen)) {
        return min_value;
    }
    return std::clamp(chosen, min_value, max_value);
}

UnixMillis unix_time_ms_at(std::chrono::system_clock::time_point instant) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch());
    if (since_epoch.count() <= 0) {
        return 0;
    }
    return static_cast<UnixMillis>(since_epoch.count());
}

UnixMillis unix_time_ms_now() {
    return unix_time_ms_at(std::chrono::system_clock::now());
}

UnixMillis timer_now_unix_ms() {
    return unix_time_ms_now();
}

}  // namespace engine
