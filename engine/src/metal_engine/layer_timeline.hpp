#pragma once
// The alpha envelope of one layer's fade timeline, keyed by scope, bus and
// layer id in the engine's timeline table, and the fade-out that can be
// started on it at any moment from the layer's current alpha.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace metal_engine {

enum class LayerTimelineState : std::uint8_t { Stopped = 0, Playing = 1, Paused = 2, Finished = 3, FadingOut = 4 };

// The eight settings a layer gives its timeline.
struct LayerTimelineSettings {
    bool enabled = false;
    std::string loop_mode = "manual";
    bool trigger_on_take = false;
    float pre_fade = 0.0f;
    float fade_in = 0.0f;
    float hold = 0.0f;
    float fade_out_wait = 0.0f;
    float fade_out = 0.0f;
};

struct LayerTimeline {
    using Clock = std::chrono::steady_clock;
    std::string loop_mode = "manual";
    std::optional<Clock::time_point> start_instant;
    std::optional<Clock::time_point> fade_out_start_instant;
    float pre_fade = 0.0f;
    float fade_in = 0.0f;
    float hold = 0.0f;  // 0 holds for ever
    float fade_out_wait = 0.0f;
    float fade_out = 0.0f;
    float elapsed = 0.0f;
    float base_alpha = 1.0f;  // what a started fade-out falls from
    bool enabled = false;
    bool trigger_on_take = false;
    LayerTimelineState state = LayerTimelineState::Stopped;

    // Stopped, no clocks, base alpha 1.
    static LayerTimeline make(const LayerTimelineSettings& settings);
    void apply(const LayerTimelineSettings& settings);

    void play(Clock::time_point now);
    void stop();
    void reset(Clock::time_point now);
    // Holds `alpha` for the fade-out wait, then falls to 0 over the fade-out.
    void start_fadeout(float alpha, Clock::time_point now);
    // Advances the clock, restarts loops and finishes "once" envelopes.
    float calculate_alpha(Clock::time_point now);
};

using LayerTimelineTable = std::unordered_map<std::string, LayerTimeline>;

// Creates the timeline under `key` when missing, then overwrites its
// settings; state and clocks of an existing timeline are kept.
LayerTimeline& get_or_create_timeline(LayerTimelineTable& table, const std::string& key,
                                      const LayerTimelineSettings& settings);

std::string scoped_timeline_key(std::string_view scope, std::string_view bus, std::string_view layer_id);
// "main:pgm:L" → "main:pgm_old:L"; "pgm:L" → "pgm_old:L"; anything else → "pgm_old:" + key.
std::string old_pgm_timeline_key(std::string_view key);
// The first of three ":"-separated parts; "main" for shorter keys.
std::string scope_from_timeline_key(std::string_view key);

}  // namespace metal_engine
