#include "ipc/dispatcher/events.hpp"

#include <string>

#include "engine_state/engine_status.hpp"

namespace ipc::dispatcher {

void send_bus_layers_changed(engine::EngineStatus& status, std::string_view screen_id, std::string_view bus) {
    status.event_tx.send(IpcEvent{BusLayersChangedEvent{std::string(screen_id), std::string(bus)}});
}

void send_viewport_state_changed(engine::EngineStatus& status, std::string_view screen_id, std::string_view bus,
                                 bool ftb, bool freeze) {
    status.event_tx.send(IpcEvent{ViewportStateChangedEvent{std::string(screen_id), std::string(bus), ftb, freeze}});
}

void send_layer_patched(engine::EngineStatus& status, std::string_view screen_id, std::string_view bus,
                        std::string_view layer_id, const switcher::LayerPatch& patch) {
    status.event_tx.send(
        IpcEvent{LayerPatchedEvent{std::string(screen_id), std::string(bus), std::string(layer_id), patch}});
}

}  // namespace ipc::dispatcher
