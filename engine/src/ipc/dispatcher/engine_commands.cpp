// Engine liveness, the outputs and their windows, the compositor's fixed
// layer slots and shutdown.
#include <string>

#include "engine_state/devices.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/shared.hpp"

namespace ipc::dispatcher {

IpcResponse handle(const Ping&, const Request&) { return PongResponse{}; }

// Lists what the output manager holds: an empty answer while outputs run
// would tell a client there is nothing to manage.
IpcResponse handle(const OutputsList&, const Request& request) {
    OutputsListResponse list;
    const auto manager = request.output_manager.read();
    if (manager->has_value()) {
        list.outputs = (*manager)->list_outputs();
    }
    return list;
}

// The window itself is the frame loop's: it opens it on its next tick and
// logs what came of it.
IpcResponse handle(const OutputCreate& command, const Request& request) {
    outputs::CreateWindowRequest window;
    window.output_id = command.output_id;
    window.width = command.width;
    window.height = command.height;
    window.fullscreen = command.fullscreen.value_or(false);
    window.display_index = command.display_index;
    request.devices.output_requests.push(outputs::OutputRequest{std::move(window)});
    return ok("Output creation requested (macOS only)");
}

// The loop finds the output's display from its configuration and hides
// that display's window.
IpcResponse handle(const OutputDestroy& command, const Request& request) {
    request.devices.output_requests.push(
        outputs::OutputRequest{outputs::DisableWindowRequest{command.output_id, std::nullopt}});
    return ok("Output destruction requested (macOS only)");
}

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
