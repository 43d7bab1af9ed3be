#pragma once
// Internal to the dispatcher: the events its commands announce. A send that
// finds no receiver is not an error.
#include <string_view>

#include "switcher/layer_patch.hpp"

namespace engine {
struct EngineStatus;
}

namespace ipc::dispatcher {

void send_bus_layers_changed(engine::EngineStatus& status, std::string_view screen_id, std::string_view bus);
void send_viewport_state_changed(engine::EngineStatus& status, std::string_view screen_id, std::string_view bus,
                                 bool ftb, bool freeze);
void send_layer_patched(engine::EngineStatus& status, std::string_view screen_id, std::string_view bus,
                        std::string_view layer_id, const switcher::LayerPatch& patch);

}  // namespace ipc::dispatcher
