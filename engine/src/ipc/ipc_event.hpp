#pragma once
// The unsolicited events every control client and WebSocket receives, and
// the decoder metrics the telemetry reply carries.
#include <cstdint>
#include <string>

#include "json/value.hpp"

namespace ipc {

// One event: a JSON object whose "event" member names it. Kept as the
// finished object so every subscriber sends the same text.
struct IpcEvent {
    json::Value body;
};

struct VideoPlaybackMetricsInfo {
    double decode_fps = 0.0;
    std::uint64_t dropped_frames = 0;
    std::uint64_t queued_frames = 0;
};

}  // namespace ipc
