#include "engine_state/switcher_state.hpp"

namespace engine {

SwitcherState::SwitcherState(switcher::Switcher restored)
    : compositor(compositor::CompositorState{}), switcher(std::move(restored)) {}

std::pair<bool, bool> SwitcherState::viewport_effects(const std::string& viewport_bus_key) const {
    const auto states = viewport_effect_state.read();
    const auto found = states->find(viewport_bus_key);
    return found != states->end() ? found->second : std::pair{false, false};
}

}  // namespace engine
