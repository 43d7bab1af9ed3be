#pragma once
// The alpha envelope of one layer's fade timeline, keyed by scope, bus and
// layer id in the engine's timeline table.
#include <chrono>
#include <optional>
#include <string>

namespace metal_engine {

enum class LayerTimelineState : std::uint8_t { Stopped = 0, Playing = 1, Paused = 2, Finished = 3, FadingOut = 4 };

struct LayerTimeline {
    using Clock = std::chrono::steady_clock;
    std::string loop_mode = "manual";
    std::optional<Clock::time_point> start_instant;
    std::optional<Clock::time_point> fade_out_start_instant;
    float pre_fade = 0.0f;
    float fade_in = 0.0f;
    float hold = 0.0f;
    float fade_out_wait = 0.0f;
    float fade_out = 0.0f;
    float elapsed = 0.0f;
    float base_alpha = 1.0f;
    bool enabled = false;
    bool trigger_on_take = false;
    LayerTimelineState state = LayerTimelineState::Stopped;

    void play(Clock::time_point now);
    float calculate_alpha(Clock::time_point now = Clock::now());
};

std::string scoped_timeline_key(std::string_view scope, std::string_view bus, std::string_view layer_id);

}  // namespace metal_engine
