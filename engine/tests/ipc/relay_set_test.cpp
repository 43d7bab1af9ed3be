// Which commands a master forwards to its slave: the whole vocabulary, each
// kind checked against the relayable set, so a kind that joins or leaves the
// set by mistake shows here by name.
#include <gtest/gtest.h>

#include "command_cases.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ipc/protocol/command_types.hpp"
#include "ipc/relay.hpp"

namespace {

// The triggers and playback changes a slave must mirror, by family.
const std::set<std::string> kRelayable = {
    // layers and scene
    "layer.set", "scene.reset", "layer.add", "layer.remove", "layer.patch", "layer.timeline_play",
    "layer.timeline_stop", "layer.timeline_reset",
    // video
    "video.load", "video.unload", "video.play", "video.pause", "video.stop", "video.seek", "video.set_loop",
    "video.set_playback_mode", "video.set_speed", "video.set_direction", "video.set_seek_in", "video.set_seek_out",
    // PDF and images
    "pdf.page_set", "pdf.page_next", "pdf.page_prev", "image.load", "image.unload",
    // timelines
    "timeline.create", "timeline.save", "timeline.sync", "timeline.curve_interaction_override", "timeline.load",
    "timeline.delete", "timeline.play", "timeline.pause", "timeline.stop", "timeline.seek",
    // grids
    "grid.create", "grid.save", "grid.sync", "grid.load", "grid.delete", "grid.trigger", "grid.stop_layer",
    "grid.clear",
    // shaders, TouchEngine components and text generators
    "shader.load", "shader.unload", "shader.update_input", "touch.load", "touch.unload", "touch.update_input",
    "text_generator.play", "text_generator.stop", "text_generator.reset",
    // presets and captures
    "preset.load", "capture.start", "capture.stop",
    // screens, buses, viewports and composition
    "screen.create", "screen.rename", "screen.delete", "bus.note_set", "viewport.set", "viewport.capture",
    "composition.set",
    // switcher
    "switcher.take", "switcher.cut", "switcher.swap", "switcher.copy", "switcher.clear_pvw",
    // live sources
    "airplay.start_native", "airplay.stop_native", "airplay.rename", "ndi.add_layer", "ndi.remove_layer", "ndi.ptz",
    "syphon.add_layer", "syphon.remove_layer", "orvane_display.add_layer", "orvane_display.remove_layer",
};

// Queries and master-local changes that must stay on the master.
const std::vector<std::string> kKeptOnTheMaster = {
    "engine.ping", "outputs.list", "output.create", "output.destroy", "telemetry.subscribe", "engine.shutdown",
    "video.set_volume", "video.set_mute", "video.get_info", "pdf.get_info", "timeline.list",
    "timeline.play_next_cue", "timeline.play_first_to_next_cue", "timeline.render.start", "timeline.render.status",
    "timeline.render.cancel", "grid.list", "grid.playback", "grid.slot_video_sample", "grid.thumbnail.store",
    "shader.get_info", "touch.get_info", "ovfx.scan", "ovfx.load", "storage.upload", "storage.delete",
    "preset.save", "preset.list", "preset.delete", "preset.rename", "capture.list_devices",
    "desktop_capture.start", "desktop_capture.stop", "screens.list", "bus.get", "pixelhue.take",
    "pixelhue.apply_preset", "snapshot.request", "composition.get", "airplay.start", "airplay.stop",
    "airplay.start_shm", "airplay.start_stdout", "airplay.list", "ndi.discover", "ndi.list_layers",
    "syphon.discover", "orvane_display.discover", "orvane_display.keyboard_action", "settings.get",
    "settings.save",
};

// A command of the kind at `index`, with its members at their defaults: the
// relay decides by kind alone.
template <std::size_t... I>
ipc::IpcCommand command_at(std::size_t index, std::index_sequence<I...>) {
    ipc::CommandVariant variant;
    ((index == I ? static_cast<void>(variant.template emplace<I>()) : static_cast<void>(0)), ...);
    return ipc::IpcCommand::of(std::move(variant));
}

TEST(RelaySet, EachKindIsRelayedExactlyWhenItIsATriggerOrPlaybackChange) {
    ASSERT_EQ(kRelayable.size(), 77u);
    const std::vector<std::string> names = command_cases::vocabulary();
    ASSERT_EQ(names.size(), ipc::kCommandCount);
    std::size_t relayed = 0;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const ipc::IpcCommand command = command_at(index, std::make_index_sequence<ipc::kCommandCount>{});
        ASSERT_EQ(ipc::command_name(command), names[index]);
        const bool expected = kRelayable.contains(names[index]);
        EXPECT_EQ(ipc::is_relayable_trigger_or_playback_command(command), expected) << names[index];
        relayed += expected ? 1 : 0;
    }
    // Every name of the set is a command of the vocabulary.
    EXPECT_EQ(relayed, kRelayable.size());
    for (const auto& name : kKeptOnTheMaster) {
        EXPECT_FALSE(kRelayable.contains(name)) << name;
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is not a command";
    }
}

}  // namespace
