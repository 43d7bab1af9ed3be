#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace engine {

// Frame-time statistics the frame loop feeds once per rendered frame and
// reads when it publishes a telemetry event. Not thread-safe on its own: the
// engine state keeps it behind its reader-writer lock.
struct TelemetryCollector {
    // A frame longer than this many whole milliseconds counts as slow; 20 ms
    // leaves a 50 fps loop headroom before it shows up.
    static constexpr std::int64_t slow_frame_threshold_ms = 20;

    std::deque<std::chrono::nanoseconds> frame_times;  // most recent, oldest first
    double fps = 0.0;
    double avg_frame_ms = 0.0;
    std::uint64_t slow_frames = 0;
    std::size_t max_frame_times = 60;
    // Renderer and adapter names and an output count, reported as they
    // stand: no part of the engine fills them.
    std::string backend;
    std::string adapter;
    std::uint64_t output_count = 0;

    void record_frame(std::chrono::nanoseconds frame_duration);
    // Stored as measured: the loop computes it, the reply shows it.
    void set_fps(double frames_per_second) { fps = frames_per_second; }
};

// What this engine offers, fixed at start-up.
struct Capabilities {
    std::string tier = "desktop";
    std::uint32_t max_width = 16384;
    std::uint32_t max_height = 16384;
    std::uint32_t max_outputs = 4;
    std::uint32_t max_layers = 16;
    bool operator==(const Capabilities&) const = default;
};

}  // namespace engine
