#pragma once
// What a running engine reports about its frames over a fixed stretch of
// time, read from the "telemetry_update" events on a listening connection.
// The engine publishes at most ten events a second, from its own ticks, with
// the frame rate it measured over its last whole second; a tick slower than
// 100 ms publishes once per tick. So the frames it rendered are the reported
// rate integrated over the time between events, and a silence is recorded
// (the longest gap) rather than taken for an end: only a closed connection
// ends the watch early.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "support/line_client.hpp"

namespace bench_support {

struct TelemetrySummary {
    double seconds = 0.0;          // the whole watch
    double covered_seconds = 0.0;  // from its start to the last event, the time the events account for
    std::uint64_t events = 0;
    double rendered_frames = 0.0;  // the reported rate integrated over the watch
    double min_fps = 0.0;
    double max_fps = 0.0;
    double mean_frame_ms = 0.0;     // the engine's own render time per frame, averaged over events
    std::uint64_t slow_frames = 0;  // frames over the engine's slow-frame threshold during the watch
    double longest_gap_seconds = 0.0;
    double target_fps = 0.0;
    bool closed = false;
    // Per clip: how far its reported position moved during the watch, summed
    // over steps forward (a loop wrap counts as no step).
    std::map<std::string, double> clip_seconds_played;

    double mean_fps() const { return covered_seconds > 0.0 ? rendered_frames / covered_seconds : 0.0; }
    double owed_frames() const { return target_fps * covered_seconds; }
    double skipped_frames() const { return std::max(0.0, owed_frames() - rendered_frames); }
};

// Throws away what has queued up on the connection since it was last read.
inline void drain_events(support::LineClient& events) {
    while (events.read_line(std::chrono::milliseconds(0))) {
    }
}

inline TelemetrySummary watch_telemetry(support::LineClient& events, std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    drain_events(events);
    TelemetrySummary summary;
    summary.min_fps = std::numeric_limits<double>::infinity();
    const auto started = Clock::now();
    auto last_event = started;
    double frame_ms_sum = 0.0;
    std::uint64_t first_slow = 0;
    bool have_slow = false;
    std::map<std::string, double> last_position;
    for (;;) {
        const auto now = Clock::now();
        if (now - started >= duration) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(duration - (now - started));
        const auto asked = std::max(left, std::chrono::milliseconds(1));
        auto line = events.read_line(asked);
        const auto after = Clock::now();
        if (!line) {
            // A read that ends well before its deadline found the connection closed.
            if (after - now + std::chrono::milliseconds(50) < asked) {
                summary.closed = true;
                break;
            }
            continue;
        }
        nlohmann::json event = nlohmann::json::parse(*line, nullptr, false);
        if (!event.is_object() || event.value("event", "") != "telemetry_update") continue;
        const double fps = event.value("fps", 0.0);
        const double gap = std::chrono::duration<double>(after - last_event).count();
        summary.rendered_frames += fps * gap;
        summary.longest_gap_seconds = std::max(summary.longest_gap_seconds, gap);
        summary.min_fps = std::min(summary.min_fps, fps);
        summary.max_fps = std::max(summary.max_fps, fps);
        frame_ms_sum += event.value("frame_time_ms", 0.0);
        summary.target_fps = event.value("target_fps", summary.target_fps);
        const auto slow = event.value("dropped_frames", std::uint64_t{0});
        if (!have_slow) {
            first_slow = slow;
            have_slow = true;
        }
        summary.slow_frames = slow - std::min(slow, first_slow);
        if (event.contains("video_status") && event["video_status"].is_array()) {
            for (const auto& clip : event["video_status"]) {
                const std::string id = clip.value("video_id", "");
                const double position = clip.value("current_time", 0.0);
                if (auto seen = last_position.find(id); seen != last_position.end() && position > seen->second) {
                    summary.clip_seconds_played[id] += position - seen->second;
                }
                last_position[id] = position;
            }
        }
        ++summary.events;
        last_event = after;
    }
    summary.covered_seconds = std::chrono::duration<double>(last_event - started).count();
    summary.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (summary.events == 0) summary.min_fps = 0.0;
    summary.mean_frame_ms = summary.events > 0 ? frame_ms_sum / static_cast<double>(summary.events) : 0.0;
    return summary;
}

}  // namespace bench_support
