#include "ndi/ndi_layer_manager.hpp"

namespace ndi {

std::vector<std::string> NdiLayerManager::discover_sources(std::chrono::milliseconds /*wait*/) const {
    return {};
}

bool NdiLayerManager::remove_layer(const std::string& /*layer_id*/) {
    return false;
}

}  // namespace ndi
