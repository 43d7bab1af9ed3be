#pragma once
// How many copies each GPU copy lane may have in flight, as read once at
// start-up and as parsed for the lanes.
#include <cstddef>
#include <optional>
#include <string>

namespace screen_assembly {

// The four OV_ASYNC_BLIT_MAX_INFLIGHT* values as read from the environment.
struct AsyncBlitLimitSettings {
    std::optional<std::string> base;
    std::optional<std::string> snapshot;
    std::optional<std::string> atlas;
    std::optional<std::string> stream;

    bool operator==(const AsyncBlitLimitSettings&) const = default;
};
struct AsyncBlitLimits {
    std::size_t base = 6;
    std::size_t snapshot = 6;
    std::size_t atlas = 3;
    std::size_t stream = 3;
};
// Each value trimmed and clamped to 1-24; an unset or unparsable one takes
// its default (the snapshot lane the base, the others half of it, at least 2).
AsyncBlitLimits async_blit_limits_from(const AsyncBlitLimitSettings& settings);

}  // namespace screen_assembly
