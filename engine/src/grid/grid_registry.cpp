#include "grid/grid_registry.hpp"

namespace grid {

std::optional<std::map<std::string, std::string>> GridRegistry::last_session_slots_for(const std::string& grid_id) const {
    const auto found = last_session_active_slots_.find(grid_id);
    if (found == last_session_active_slots_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace grid
