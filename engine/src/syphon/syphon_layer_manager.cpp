#include "syphon/syphon_layer_manager.hpp"

namespace syphon {

std::vector<std::string> SyphonLayerManager::discover_sources() const {
    return {};
}

}  // namespace syphon
