#include "engine_state/telemetry.hpp"

namespace engine {

void TelemetryCollector::record_frame(std::chrono::nanoseconds frame_duration) {
    frame_times.push_back(frame_duration);
    while (frame_times.size() > max_frame_times) {
        frame_times.pop_front();
    }
    if (!frame_times.empty()) {
        std::chrono::nanoseconds total{0};
        for (std::chrono::nanoseconds time : frame_times) {
            total += time;
        }
        // Integer nanoseconds: the dropped remainder is far below any frame
        // timer's resolution.
        const std::chrono::nanoseconds mean = total / static_cast<std::int64_t>(frame_times.size());
        avg_frame_ms = std::chrono::duration<double, std::milli>(mean).count();
    }
    if (std::chrono::duration_cast<std::chrono::milliseconds>(frame_duration).count() > slow_frame_threshold_ms) {
        ++slow_frames;
    }
}

}  // namespace engine
