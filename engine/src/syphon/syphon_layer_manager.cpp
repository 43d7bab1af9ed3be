#include "syphon/syphon_layer_manager.hpp"

namespace syphon {

std::vector<std::string> SyphonLayerManager::discover_sources() const {
    return {};
}

bool SyphonLayerManager::remove_layer(const std::string& /*layer_id*/) {
    return false;
}

}  // namespace syphon
