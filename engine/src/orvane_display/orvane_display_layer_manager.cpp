#include "orvane_display/orvane_display_layer_manager.hpp"

namespace orvane_display {

bool OrvaneDisplayLayerManager::remove_layer(const std::string& /*layer_id*/) {
    return false;
}

std::vector<std::string> discover_sources(std::chrono::milliseconds /*wait*/) {
    return {};
}

}  // namespace orvane_display
