#pragma once
// The main composition's size and rate and each screen's own composition
// profile.
#include <cstdint>
#include <string>
#include <utility>

#include "engine_state/keyed.hpp"
#include "engine_state/locked.hpp"
#include "settings/screens.hpp"

namespace engine {

struct Compositions {
    Compositions(std::pair<std::uint32_t, std::uint32_t> size, double fps,
                 Map<settings::CompositionSettings> screen_profiles);

    // The screen's own size (else the main composition size), normalised, at
    // the main composition rate clamped to 24..120.
    settings::CompositionSettings get_screen_composition_profile(const std::string& screen_id) const;
    void set_screen_composition_profile(const std::string& screen_id, settings::CompositionSettings profile);

    Locked<std::pair<std::uint32_t, std::uint32_t>> composition_size;
    Locked<double> composition_fps;
    Locked<Map<settings::CompositionSettings>> screen_compositions;
};

}  // namespace engine
