// "layer.patch": some properties of one layer changed in the switcher at once
// under its write lock, its new source prepared, linked layers kept in step
// and every changed layer announced.
#include <string>
#include <vector>

#include "common/logging.hpp"
#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/events.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/layer_source_setup.hpp"
#include "ipc/dispatcher/linked_layers.hpp"
#include "ipc/dispatcher/shared.hpp"

namespace ipc::dispatcher {

namespace {

std::string not_found(const LayerPatch& command) {
    std::string message = "Layer patch failed: screen='";
    message.append(command.screen_id);
    message.append("' bus='");
    message.append(command.bus);
    message.append("' layer='");
    message.append(command.layer_id);
    message.append("' not found");
    return message;
}

void log_capture_source(const LayerPatch& command, const compositor::LayerSource::Capture& capture) {
    std::string line = "[LayerPatch] capture source set: screen='";
    line.append(command.screen_id);
    line.append("' bus='");
    line.append(command.bus);
    line.append("' layer='");
    line.append(command.layer_id);
    line.append("' capture_id='");
    line.append(capture.capture_id);
    line.push_back('\'');
    common::log_info(line);
}

}  // namespace

IpcResponse handle(const LayerPatch& command, const Request& request) {
    if (auto refused = refuse_layer_bus(command.screen_id, command.bus, command.message_id)) {
        return std::move(*refused);
    }
    const LayerAddress address{command.screen_id, *parse_bus(command.bus), command.layer_id};

    switcher::LayerPatch patch = command.patch;
    if (!patch.source && command.source) {
        patch.source = command.source;
    }

    auto switcher = request.switching.switcher.write();
    if (patch.source) {
        normalize_source(*patch.source, SetupVariant::patch, *switcher);
    }
    std::set<std::string> touched{command.screen_id};

    const switcher::Layer* before = switcher->get_layer(address.screen_id, address.bus, address.layer_id);
    const std::optional<compositor::LayerSource> previous_source =
        before != nullptr ? std::optional(before->source) : std::nullopt;
    const std::optional<effects::AudioEffect> previous_audio =
        before != nullptr ? std::optional(before->effects.audio) : std::nullopt;

    LinkKeys keys;
    keys.instance = instance_key(patch.source);
    keys.shader = shader_key(previous_source, patch.source);

    // Before the patch, and even when it then fails: the document is wanted
    // whether or not this layer exists.
    if (patch.source) {
        start_timeline_source_setup(request, *patch.source, command.screen_id, SetupVariant::patch);
    }
    if (!switcher->patch_layer(address.screen_id, address.bus, address.layer_id, patch)) {
        return error(not_found(command), command.message_id);
    }

    if (const switcher::Layer* after = switcher->get_layer(address.screen_id, address.bus, address.layer_id)) {
        keys.live_source = linked_live_audio_source_target(after->source);
        if (previous_audio && audio_differs(*previous_audio, after->effects.audio)) {
            keys.changed_audio = after->effects.audio;
        }
    }
    if (patch.source) {
        if (const auto* capture = patch.source->get_if<compositor::LayerSource::Capture>()) {
            log_capture_source(command, *capture);
        }
    }

    send_layer_patched(request.status, command.screen_id, command.bus, command.layer_id, patch);
    propagate_to_linked_layers(request.status, *switcher, address, patch, keys, touched);
    if (patch.source) {
        start_pixelhue_auto_apply(*patch.source, address.bus, SetupVariant::patch);
    }
    const std::vector<std::string> touched_ids(touched.begin(), touched.end());
    persist_multiviewer_screens_from_switcher(request.persisted, *switcher, touched_ids, "layer.patch");

    std::string message = "Layer ";
    message.append(command.layer_id);
    message.append(" updated");
    return ok(std::move(message), command.message_id);
}

}  // namespace ipc::dispatcher
