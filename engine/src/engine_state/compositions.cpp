#include "engine_state/compositions.hpp"

#include <tuple>

#include "engine_state/previews.hpp"

namespace engine {

Compositions::Compositions(std::pair<std::uint32_t, std::uint32_t> size, double fps,
                           Map<settings::CompositionSettings> screen_profiles)
    : composition_size(size), composition_fps(fps), screen_compositions(std::move(screen_profiles)) {}

settings::CompositionSettings Compositions::get_screen_composition_profile(const std::string& screen_id) const {
    settings::CompositionSettings profile;
    profile.target_fps = *composition_fps.read();
    {
        const auto profiles = screen_compositions.read();
        const auto found = profiles->find(screen_id);
        if (found != profiles->end()) {
            profile.width = found->second.width;
            profile.height = found->second.height;
        } else {
            std::tie(profile.width, profile.height) = *composition_size.read();
        }
    }
    return normalize_composition_profile(profile);
}

void Compositions::set_screen_composition_profile(const std::string& screen_id,
                                                  settings::CompositionSettings profile) {
    (*screen_compositions.write())[screen_id] = normalize_composition_profile(profile);
}

}  // namespace engine
