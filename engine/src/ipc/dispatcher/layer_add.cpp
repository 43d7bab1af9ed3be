// "layer.add": a new layer on a bus of a screen, changed in the switcher at
// once under its write lock, with its source prepared.
#include <array>
#include <string>

#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/events.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/layer_source_setup.hpp"
#include "ipc/dispatcher/shared.hpp"

namespace ipc::dispatcher {

IpcResponse handle(const LayerAdd& command, const Request& request) {
    if (auto refused = refuse_layer_bus(command.screen_id, command.bus, command.message_id)) {
        return std::move(*refused);
    }
    const switcher::BusType bus = *parse_bus(command.bus);

    auto switcher = request.switching.switcher.write();
    if (auto refused = switcher->layer_add_refusal(command.screen_id, bus)) {
        return error(std::move(*refused), command.message_id);
    }
    compositor::LayerSource source = command.source;
    normalize_source(source, SetupVariant::add, *switcher);
    const std::optional<std::string> layer_id = switcher->add_layer(command.screen_id, bus, source);
    if (!layer_id) {
        return error("Failed to add layer: the switcher refused it", command.message_id);
    }
    // Applied as it came: the first patch of a new layer is part of the add,
    // so it is neither normalised, announced nor propagated.
    if (command.patch) {
        switcher->patch_layer(command.screen_id, bus, *layer_id, *command.patch);
    }
    if (!command.skip_source_setup) {
        start_timeline_source_setup(request, source, command.screen_id, SetupVariant::add);
        start_pixelhue_auto_apply(source, bus, SetupVariant::add);
    }
    send_bus_layers_changed(request.status, command.screen_id, command.bus);
    const std::array<std::string, 1> touched{command.screen_id};
    persist_multiviewer_screens_from_switcher(request.persisted, *switcher, touched, "layer.add");
    return LayerAddedResponse{command.screen_id, command.bus, *layer_id, command.message_id};
}

}  // namespace ipc::dispatcher
