#include "ipc/dispatcher/layer_releases.hpp"

#include "engine_state/devices.hpp"
#include "engine_state/engine_state.hpp"

namespace ipc::dispatcher {

namespace {

template <class Manager>
void remove_from(const std::shared_ptr<engine::PoisoningMutex<Manager>>& manager, const std::string& layer_id) {
    if (!manager) {
        return;
    }
    // A poisoned manager is skipped for good; the layer is gone either way.
    if (auto locked = manager->lock()) {
        (*locked)->remove_layer(layer_id);
    }
}

}  // namespace

ActiveGridRuntimeRefs EngineLayerReleases::collect_active_grid_runtime_refs() const {
    // The frame loop runs no grid yet (it discards grid loads), so no
    // loaded grid has slots that could keep anything.
    return {};
}

void EngineLayerReleases::remove_live_layer(LiveLayerKind kind, const std::string& layer_id) const {
    const engine::Devices& devices = *state_.devices;
    switch (kind) {
    case LiveLayerKind::ndi:
        remove_from(devices.ndi_manager, layer_id);
        return;
    case LiveLayerKind::syphon:
        remove_from(devices.syphon_manager, layer_id);
        return;
    case LiveLayerKind::orvane_display:
        remove_from(devices.orvane_display_manager, layer_id);
        return;
    }
}

}  // namespace ipc::dispatcher
