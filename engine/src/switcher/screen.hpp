#pragma once
// A screen: a program and a preview bus of layers and the one transition
// that may run from preview to program. Time is passed in (`now`) so callers
// and tests decide the clock; the overloads without it read the monotonic clock.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "switcher/layer.hpp"

namespace switcher {

using Clock = std::chrono::steady_clock;

// The layers of one bus, in the order they were added.
struct LayerStack {
    std::vector<Layer> layers;
    std::optional<std::string> note;  // stored as normalize_bus_note returns it
    std::int32_t next_z_order = 0;     // handed to the next added layer

    void reset();
    // Does not check for a taken id: callers choose it (Switcher::add_layer picks a free one).
    std::string add_layer_with_id(std::string id, compositor::LayerSource source);
    // The first layer with exactly this id, or none.
    const Layer* get_layer(std::string_view id) const;
    Layer* get_layer(std::string_view id);
    // The removed layer's source, so the caller can release what it holds.
    std::optional<compositor::LayerSource> remove_layer(std::string_view id);

    bool operator==(const LayerStack&) const = default;
};

struct TransitionState {
    std::optional<Clock::time_point> started_at;
    float progress = 0.0f;   // 0..1; stays at 1 after completion
    float duration = 0.5f;   // seconds
    bool active = false;
    TransitionType transition_type = TransitionType::fade;

    // Restarts a running transition; the duration is kept as given.
    void start(TransitionType type, float duration_seconds, Clock::time_point now);
    // True only on the call at which the transition completes. A `now` before
    // the start counts as no time elapsed, so progress never leaves 0..1.
    bool update(Clock::time_point now);

    bool operator==(const TransitionState&) const = default;
};

struct Screen {
    std::string id;
    LayerStack pgm;
    LayerStack pvw;
    TransitionState transition;
    bool swap_on_complete = false;  // how the running transition ends: exchange, else copy pvw to pgm
    bool output_enabled = true;
    bool pvw_audio_monitor = false;

    static Screen create(std::string id);

    const LayerStack& get_bus(BusType bus) const;
    LayerStack& get_bus(BusType bus);

    // Immediate take: exchange the buses, or make pgm a copy of pvw. A running
    // transition keeps running and still performs its own take when it ends.
    void cut(bool swap);
    void take_with_transition(bool swap, TransitionType type, float duration_seconds);
    void take_with_transition(bool swap, TransitionType type, float duration_seconds, Clock::time_point now);
    void swap();
    void copy_pgm_to_pvw();
    void clear_pvw();

    // The transition's progress while it runs, else 0.
    float get_blend_factor() const;

    // Advances the transition; on completion performs the take and writes the
    // "[Switcher]" lines to `diagnostics` (the engine log at info by default).
    bool update();
    bool update(Clock::time_point now);
    bool update(Clock::time_point now, std::ostream& diagnostics);

    bool operator==(const Screen&) const = default;
};

// The summary of a screen in replies and events (written, never read).
struct ScreenInfo {
    std::string id;
    bool output_enabled = true;
    bool transition_active = false;
    float transition_progress = 0.0f;

    static ScreenInfo from(const Screen& screen);
    bool operator==(const ScreenInfo&) const = default;
};

}  // namespace switcher
