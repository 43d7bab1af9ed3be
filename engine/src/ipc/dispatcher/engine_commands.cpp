// Engine liveness, the compositor's fixed layer slots and
// shutdown.
#include <string>

#include "engine_state/engine_status.hpp"
#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/shared.hpp"

namespace ipc::dispatcher {

IpcResponse handle(const Ping&, const Request&) { return PongResponse{}; }

IpcResponse handle(const OutputsList&, const Request&) { return OutputsListResponse{}; }

IpcResponse handle(const LayerSet& command, const Request& request) {
    if (command.layer_id >= compositor::CompositorState::kLayerCount) {
        return error("Layer ID must be 0-15");
    }
    {
        auto compositor = request.switching.compositor.write();
        const compositor::LayerConfig* current = compositor->get_layer(command.layer_id);
        compositor::LayerConfig slot = current != nullptr ? *current : compositor::LayerConfig{};
        if (command.enabled) {
            slot.enabled = *command.enabled;
        }
        if (command.z) {
            slot.z = *command.z;
        }
        if (command.opacity) {
            slot.opacity = *command.opacity;
        }
        if (command.transform) {
            slot.transform.position = command.transform->position.value_or(slot.transform.position);
            slot.transform.scale = command.transform->scale.value_or(slot.transform.scale);
            slot.transform.rotation = command.transform->rotation.value_or(slot.transform.rotation);
        }
        if (command.source) {
            slot.source = *command.source;
        }
        compositor->set_layer(command.layer_id, std::move(slot));
    }
    std::string message = "Layer ";
    message.append(std::to_string(command.layer_id));
    message.append(" updated");
    return ok(std::move(message));
}

IpcResponse handle(const SceneReset&, const Request& request) {
    request.switching.compositor.write()->reset();
    return ok("Scene reset");
}

IpcResponse handle(const Shutdown&, const Request& request) {
    // No effect plug-in can be loaded yet, so there is none to unload first.
    request.status.request_shutdown();
    return ok("Shutdown initiated");
}

}  // namespace ipc::dispatcher
