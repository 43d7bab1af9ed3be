#pragma once
// The switcher's screens and buses, the compositor slots, and the viewport
// effect switches: what the layer and take commands edit and the frame loop
// renders.
#include <string>
#include <utility>

#include "compositor/layer_source.hpp"
#include "engine_state/keyed.hpp"
#include "engine_state/locked.hpp"
#include "switcher/switcher.hpp"

namespace engine {

struct SwitcherState {
    explicit SwitcherState(switcher::Switcher restored);

    // (false, false) for a key never set.
    std::pair<bool, bool> viewport_effects(const std::string& viewport_bus_key) const;

    Locked<compositor::CompositorState> compositor;
    Locked<switcher::Switcher> switcher;
    // Viewport bus key → effect switches; a missing key reads as (false, false).
    Locked<Map<std::pair<bool, bool>>> viewport_effect_state;
};

}  // namespace engine
