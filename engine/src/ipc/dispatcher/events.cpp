#include "ipc/dispatcher/events.hpp"

#include <string>

#include "engine_state/engine_state.hpp"

namespace ipc::dispatcher {

void send_bus_layers_changed(engine::EngineState& state, std::string_view screen_id, std::string_view bus) {
    state.status.event_tx.send(IpcEvent{BusLayersChangedEvent{std::string(screen_id), std::string(bus)}});
}

void send_layer_patched(engine::EngineState& state, std::string_view screen_id, std::string_view bus,
                        std::string_view layer_id, const switcher::LayerPatch& patch) {
    state.status.event_tx.send(
        IpcEvent{LayerPatchedEvent{std::string(screen_id), std::string(bus), std::string(layer_id), patch}});
}

}  // namespace ipc::dispatcher
