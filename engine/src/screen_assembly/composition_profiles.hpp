#pragma once
// Storing a screen's composition profile with the system's limits applied.
// Every screen has its own size but all share the main rate; storing the
// "main" profile also sets the engine's own composition size and rate.
// Reading is Compositions::get_screen_composition_profile, and the limits are
// engine::normalize_composition_profile.
#include <string>

#include "settings/screens.hpp"

namespace engine {
struct Compositions;
}

namespace screen_assembly {

// Returns the profile as stored: normalised, at the engine's rate.
settings::CompositionSettings set_screen_composition_profile(engine::Compositions& compositions,
                                                             const std::string& screen_id,
                                                             settings::CompositionSettings profile);

}  // namespace screen_assembly
