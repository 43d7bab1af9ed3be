#include "ipc/relay.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine_state/persisted_settings.hpp"
#include "settings/engine_options.hpp"

namespace ipc {

namespace {

constexpr std::array<std::string_view, 77> kRelayableCommands = {
    "layer.set", "scene.reset", "layer.add", "layer.remove", "layer.patch", "layer.timeline_play",
    "layer.timeline_stop", "layer.timeline_reset",
    "video.load", "video.unload", "video.play", "video.pause", "video.stop", "video.seek", "video.set_loop",
    "video.set_playback_mode", "video.set_speed", "video.set_direction", "video.set_seek_in", "video.set_seek_out",
    "pdf.page_set", "pdf.page_next", "pdf.page_prev", "image.load", "image.unload",
    "timeline.create", "timeline.save", "timeline.sync", "timeline.curve_interaction_override", "timeline.load",
    "timeline.delete", "timeline.play", "timeline.pause", "timeline.stop", "timeline.seek",
    "grid.create", "grid.save", "grid.sync", "grid.load", "grid.delete", "grid.trigger", "grid.stop_layer",
    "grid.clear",
    "shader.load", "shader.unload", "shader.update_input", "touch.load", "touch.unload", "touch.update_input",
    "text_generator.play", "text_generator.stop", "text_generator.reset",
    "preset.load", "capture.start", "capture.stop",
    "screen.create", "screen.rename", "screen.delete", "bus.note_set", "viewport.set", "viewport.capture",
    "composition.set",
    "switcher.take", "switcher.cut", "switcher.swap", "switcher.copy", "switcher.clear_pvw",
    "airplay.start_native", "airplay.stop_native", "airplay.rename", "ndi.add_layer", "ndi.remove_layer",
    "ndi.ptz", "syphon.add_layer", "syphon.remove_layer", "orvane_display.add_layer",
    "orvane_display.remove_layer",
};

}  // namespace

bool is_relayable_trigger_or_playback_command(const IpcCommand& command) {
    const std::string_view name = command_name(command);
    return std::find(kRelayableCommands.begin(), kRelayableCommands.end(), name) != kRelayableCommands.end();
}

std::optional<RelayConfig> relay_config_for_command(const IpcCommand& command,
                                                     const engine::PersistedSettings& persisted) {
    if (!is_relayable_trigger_or_playback_command(command)) {
        return std::nullopt;
    }
    auto settings = persisted.settings.read();
    auto target = settings::relay_target(settings->redundancy);
    if (!target) {
        return std::nullopt;
    }
    return RelayConfig{std::move(*target),
                       std::chrono::milliseconds(settings::relay_step_timeout_ms(settings->redundancy))};
}

}  // namespace ipc
