#pragma once
// The status a tick publishes: the video information cache kept in step with
// the loaded clips, the measured frame rate once a second, and a
// "telemetry_update" event ten times a second. Both schedules run from their
// last run, so a slow tick delays them rather than causing a burst.
#include <functional>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "config/startup_switches.hpp"

namespace engine {

struct EngineState;
class LoopMedia;
struct MediaCaches;

class TelemetryPublication {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kFpsSampleInterval = std::chrono::seconds(1);
    static constexpr auto kTelemetryInterval = std::chrono::milliseconds(100);

    // `video_info_interval_ticks`: the start-up's video_info_update_interval_ticks.
    explicit TelemetryPublication(
        Clock::time_point loop_start,
        std::uint32_t video_info_interval_ticks = StartupSwitches{}.video_info_update_interval_ticks);

    // Once per rendered main frame.
    void count_rendered_frame() { ++frames_since_publication_; }
    // Writes the video information cache and the frame rate, sends the
    // event. Returns the frame rate when this call measured it (once a
    // second), for the output windows' titles.
    // `refresh_metrics` rewrites the state's playback metrics just before an
    // event is built, so the event and the web API carry the same records.
    using MetricsRefresh = std::function<void(MediaCaches& caches, double target_fps)>;
    std::optional<double> publish(EngineState& state, const LoopMedia& media, Clock::time_point now,
                                  const MetricsRefresh& refresh_metrics = {});

private:
    void refresh_video_info(MediaCaches& caches, const LoopMedia& media);

    std::uint32_t frames_since_publication_ = 0;
    Clock::time_point last_fps_sample_;
    Clock::time_point last_telemetry_;
    std::uint32_t video_info_tick_counter_ = 0;
    std::uint32_t video_info_interval_ticks_;
    std::unordered_set<std::string> announced_ready_;
};

}  // namespace engine
