// The command envelope: the vocabulary, the one tagged reader built from the
// families' member tables, and the value semantics of IpcCommand.
#include "ipc/protocol/command.hpp"

#include "ipc/protocol/command_kinds.hpp"
#include <utility>

#include "json/codec.hpp"

namespace ipc {
namespace detail {

const std::array<CommandName, kCommandCount> kCommandNames{{
    {"engine.ping", "Ping", "struct variant IpcCommand::Ping"},
    {"outputs.list", "OutputsList", "struct variant IpcCommand::OutputsList"},
    {"output.create", "OutputCreate", "struct variant IpcCommand::OutputCreate"},
    {"output.destroy", "OutputDestroy", "struct variant IpcCommand::OutputDestroy"},
    {"layer.set", "LayerSet", "struct variant IpcCommand::LayerSet"},
    {"scene.reset", "SceneReset", "struct variant IpcCommand::SceneReset"},
    {"telemetry.subscribe", "TelemetrySubscribe", "struct variant IpcCommand::TelemetrySubscribe"},
    {"engine.shutdown", "Shutdown", "struct variant IpcCommand::Shutdown"},
    {"video.load", "VideoLoad", "struct variant IpcCommand::VideoLoad"},
    {"video.unload", "VideoUnload", "struct variant IpcCommand::VideoUnload"},
    {"video.play", "VideoPlay", "struct variant IpcCommand::VideoPlay"},
    {"video.pause", "VideoPause", "struct variant IpcCommand::VideoPause"},
    {"video.stop", "VideoStop", "struct variant IpcCommand::VideoStop"},
    {"video.seek", "VideoSeek", "struct variant IpcCommand::VideoSeek"},
    {"video.set_loop", "VideoSetLoop", "struct variant IpcCommand::VideoSetLoop"},
    {"video.set_playback_mode", "VideoSetPlaybackMode", "struct variant IpcCommand::VideoSetPlaybackMode"},
    {"video.set_speed", "VideoSetSpeed", "struct variant IpcCommand::VideoSetSpeed"},
    {"video.set_volume", "VideoSetVolume", "struct variant IpcCommand::VideoSetVolume"},
    {"video.set_mute", "VideoSetMute", "struct variant IpcCommand::VideoSetMute"},
    {"video.get_info", "VideoGetInfo", "struct variant IpcCommand::VideoGetInfo"},
    {"pdf.get_info", "PdfGetInfo", "struct variant IpcCommand::PdfGetInfo"},
    {"pdf.page_set", "PdfPageSet", "struct variant IpcCommand::PdfPageSet"},
    {"pdf.page_next", "PdfPageNext", "struct variant IpcCommand::PdfPageNext"},
    {"pdf.page_prev", "PdfPagePrev", "struct variant IpcCommand::PdfPagePrev"},
    {"video.set_direction", "VideoSetDirection", "struct variant IpcCommand::VideoSetDirection"},
    {"video.set_seek_in", "VideoSetSeekIn", "struct variant IpcCommand::VideoSetSeekIn"},
    {"video.set_seek_out", "VideoSetSeekOut", "struct variant IpcCommand::VideoSetSeekOut"},
    {"image.load", "ImageLoad", "struct variant IpcCommand::ImageLoad"},
    {"image.unload", "ImageUnload", "struct variant IpcCommand::ImageUnload"},
    {"timeline.create", "TimelineCreate", "struct variant IpcCommand::TimelineCreate"},
    {"timeline.save", "TimelineSave", "struct variant IpcCommand::TimelineSave"},
    {"timeline.sync", "TimelineSync", "struct variant IpcCommand::TimelineSync"},
    {"timeline.curve_interaction_override", "TimelineCurveInteractionOverride", "struct variant IpcCommand::TimelineCurveInteractionOverride"},
    {"timeline.load", "TimelineLoad", "struct variant IpcCommand::TimelineLoad"},
    {"timeline.list", "TimelineList", "struct variant IpcCommand::TimelineList"},
    {"timeline.delete", "TimelineDelete", "struct variant IpcCommand::TimelineDelete"},
    {"timeline.play", "TimelinePlay", "struct variant IpcCommand::TimelinePlay"},
    {"timeline.pause", "TimelinePause", "struct variant IpcCommand::TimelinePause"},
    {"timeline.stop", "TimelineStop", "struct variant IpcCommand::TimelineStop"},
    {"timeline.seek", "TimelineSeek", "struct variant IpcCommand::TimelineSeek"},
    {"timeline.play_next_cue", "TimelinePlayNextCue", "struct variant IpcCommand::TimelinePlayNextCue"},
    {"timeline.play_first_to_next_cue", "TimelinePlayFirstToNextCue", "struct variant IpcCommand::TimelinePlayFirstToNextCue"},
    {"timeline.render.start", "TimelineRenderStart", "struct variant IpcCommand::TimelineRenderStart"},
    {"timeline.render.status", "TimelineRenderStatus", "struct variant IpcCommand::TimelineRenderStatus"},
    {"timeline.render.cancel", "TimelineRenderCancel", "struct variant IpcCommand::TimelineRenderCancel"},
    {"grid.create", "GridCreate", "struct variant IpcCommand::GridCreate"},
    {"grid.save", "GridSave", "struct variant IpcCommand::GridSave"},
    {"grid.sync", "GridSync", "struct variant IpcCommand::GridSync"},
    {"grid.load", "GridLoad", "struct variant IpcCommand::GridLoad"},
    {"grid.list", "GridList", "struct variant IpcCommand::GridList"},
    {"grid.delete", "GridDelete", "struct variant IpcCommand::GridDelete"},
    {"grid.trigger", "GridTrigger", "struct variant IpcCommand::GridTrigger"},
    {"grid.stop_layer", "GridStopLayer", "struct variant IpcCommand::GridStopLayer"},
    {"grid.clear", "GridClear", "struct variant IpcCommand::GridClear"},
    {"grid.playback", "GridPlayback", "struct variant IpcCommand::GridPlayback"},
    {"grid.slot_video_sample", "GridSlotVideoSample", "struct variant IpcCommand::GridSlotVideoSample"},
    {"grid.thumbnail.store", "GridThumbnailStore", "struct variant IpcCommand::GridThumbnailStore"},
    {"shader.load", "ShaderLoad", "struct variant IpcCommand::ShaderLoad"},
    {"shader.unload", "ShaderUnload", "struct variant IpcCommand::ShaderUnload"},
    {"shader.update_input", "ShaderUpdateInput", "struct variant IpcCommand::ShaderUpdateInput"},
    {"shader.get_info", "ShaderGetInfo", "struct variant IpcCommand::ShaderGetInfo"},
    {"touch.load", "TouchLoad", "struct variant IpcCommand::TouchLoad"},
    {"touch.unload", "TouchUnload", "struct variant IpcCommand::TouchUnload"},
    {"touch.update_input", "TouchUpdateInput", "struct variant IpcCommand::TouchUpdateInput"},
    {"touch.get_info", "TouchGetInfo", "struct variant IpcCommand::TouchGetInfo"},
    {"ovfx.scan", "OvfxScan", "struct variant IpcCommand::OvfxScan"},
    {"ovfx.list", "OvfxList", "struct variant IpcCommand::OvfxList"},
    {"ovfx.load", "OvfxLoad", "struct variant IpcCommand::OvfxLoad"},
    {"ovfx.unload", "OvfxUnload", "struct variant IpcCommand::OvfxUnload"},
    {"ovfx.action", "OvfxAction", "struct variant IpcCommand::OvfxAction"},
    {"ovfx.params", "OvfxParams", "struct variant IpcCommand::OvfxParams"},
    {"text_generator.play", "TextGeneratorPlay", "struct variant IpcCommand::TextGeneratorPlay"},
    {"text_generator.stop", "TextGeneratorStop", "struct variant IpcCommand::TextGeneratorStop"},
    {"text_generator.reset", "TextGeneratorReset", "struct variant IpcCommand::TextGeneratorReset"},
    {"layer.timeline_play", "LayerTimelinePlay", "struct variant IpcCommand::LayerTimelinePlay"},
    {"layer.timeline_stop", "LayerTimelineStop", "struct variant IpcCommand::LayerTimelineStop"},
    {"layer.timeline_reset", "LayerTimelineReset", "struct variant IpcCommand::LayerTimelineReset"},
    {"storage.list", "StorageList", "struct variant IpcCommand::StorageList"},
    {"storage.upload", "StorageUpload", "struct variant IpcCommand::StorageUpload"},
    {"storage.delete", "StorageDelete", "struct variant IpcCommand::StorageDelete"},
    {"storage.get_path", "StorageGetPath", "struct variant IpcCommand::StorageGetPath"},
    {"preset.save", "PresetSave", "struct variant IpcCommand::PresetSave"},
    {"preset.load", "PresetLoad", "struct variant IpcCommand::PresetLoad"},
    {"preset.list", "PresetList", "struct variant IpcCommand::PresetList"},
    {"preset.delete", "PresetDelete", "struct variant IpcCommand::PresetDelete"},
    {"preset.rename", "PresetRename", "struct variant IpcCommand::PresetRename"},
    {"capture.list_devices", "CaptureListDevices", "struct variant IpcCommand::CaptureListDevices"},
    {"capture.start", "CaptureStart", "struct variant IpcCommand::CaptureStart"},
    {"capture.stop", "CaptureStop", "struct variant IpcCommand::CaptureStop"},
    {"desktop_capture.list_sources", "DesktopCaptureListSources", "struct variant IpcCommand::DesktopCaptureListSources"},
    {"desktop_capture.start", "DesktopCaptureStart", "struct variant IpcCommand::DesktopCaptureStart"},
    {"desktop_capture.stop", "DesktopCaptureStop", "struct variant IpcCommand::DesktopCaptureStop"},
    {"desktop_capture.list_sessions", "DesktopCaptureListSessions", "struct variant IpcCommand::DesktopCaptureListSessions"},
    {"screen.create", "ScreenCreate", "struct variant IpcCommand::ScreenCreate"},
    {"screen.rename", "ScreenRename", "struct variant IpcCommand::ScreenRename"},
    {"screen.delete", "ScreenDelete", "struct variant IpcCommand::ScreenDelete"},
    {"screens.list", "ScreensList", "struct variant IpcCommand::ScreensList"},
    {"bus.get", "BusGet", "struct variant IpcCommand::BusGet"},
    {"bus.note_set", "BusNoteSet", "struct variant IpcCommand::BusNoteSet"},
    {"viewport.set", "ViewportSet", "struct variant IpcCommand::ViewportSet"},
    {"viewport.capture", "ViewportCapture", "struct variant IpcCommand::ViewportCapture"},
    {"layer.add", "LayerAdd", "struct variant IpcCommand::LayerAdd"},
    {"layer.remove", "LayerRemove", "struct variant IpcCommand::LayerRemove"},
    {"layer.patch", "LayerPatch", "struct variant IpcCommand::LayerPatch"},
    {"switcher.take", "SwitcherTake", "struct variant IpcCommand::SwitcherTake"},
    {"switcher.cut", "SwitcherCut", "struct variant IpcCommand::SwitcherCut"},
    {"switcher.swap", "SwitcherSwap", "struct variant IpcCommand::SwitcherSwap"},
    {"switcher.copy", "SwitcherCopy", "struct variant IpcCommand::SwitcherCopy"},
    {"switcher.clear_pvw", "SwitcherClearPvw", "struct variant IpcCommand::SwitcherClearPvw"},
    {"pixelhue.list_presets", "PixelhueListPresets", "struct variant IpcCommand::PixelhueListPresets"},
    {"pixelhue.apply_preset", "PixelhueApplyPreset", "struct variant IpcCommand::PixelhueApplyPreset"},
    {"pixelhue.take", "PixelhueTake", "struct variant IpcCommand::PixelhueTake"},
    {"pixelhue.list_screens", "PixelhueListScreens", "struct variant IpcCommand::PixelhueListScreens"},
    {"pixelhue.list_interfaces", "PixelhueListInterfaces", "struct variant IpcCommand::PixelhueListInterfaces"},
    {"pixelhue.list_layers", "PixelhueListLayers", "struct variant IpcCommand::PixelhueListLayers"},
    {"pixelhue.upsert_layer", "PixelhueUpsertLayer", "struct variant IpcCommand::PixelhueUpsertLayer"},
    {"pixelhue.set_layer_window", "PixelhueSetLayerWindow", "struct variant IpcCommand::PixelhueSetLayerWindow"},
    {"pixelhue.delete_layer", "PixelhueDeleteLayer", "struct variant IpcCommand::PixelhueDeleteLayer"},
    {"snapshot.request", "SnapshotRequest", "struct variant IpcCommand::SnapshotRequest"},
    {"composition.get", "CompositionGet", "struct variant IpcCommand::CompositionGet"},
    {"composition.set", "CompositionSet", "struct variant IpcCommand::CompositionSet"},
    {"airplay.start", "AirPlayStart", "struct variant IpcCommand::AirPlayStart"},
    {"airplay.stop", "AirPlayStop", "struct variant IpcCommand::AirPlayStop"},
    {"airplay.start_shm", "AirPlayStartShm", "struct variant IpcCommand::AirPlayStartShm"},
    {"airplay.stop_shm", "AirPlayStopShm", "struct variant IpcCommand::AirPlayStopShm"},
    {"airplay.start_stdout", "AirPlayStartStdout", "struct variant IpcCommand::AirPlayStartStdout"},
    {"airplay.stop_stdout", "AirPlayStopStdout", "struct variant IpcCommand::AirPlayStopStdout"},
    {"airplay.start_native", "AirPlayStartNative", "struct variant IpcCommand::AirPlayStartNative"},
    {"airplay.stop_native", "AirPlayStopNative", "struct variant IpcCommand::AirPlayStopNative"},
    {"airplay.rename", "AirPlayRename", "struct variant IpcCommand::AirPlayRename"},
    {"airplay.get_resolution", "AirPlayGetResolution", "struct variant IpcCommand::AirPlayGetResolution"},
    {"airplay.list", "AirPlayList", "struct variant IpcCommand::AirPlayList"},
    {"ndi.discover", "NdiDiscover", "struct variant IpcCommand::NdiDiscover"},
    {"ndi.add_layer", "NdiAddLayer", "struct variant IpcCommand::NdiAddLayer"},
    {"ndi.remove_layer", "NdiRemoveLayer", "struct variant IpcCommand::NdiRemoveLayer"},
    {"ndi.list_layers", "NdiListLayers", "struct variant IpcCommand::NdiListLayers"},
    {"ndi.get_layer_info", "NdiGetLayerInfo", "struct variant IpcCommand::NdiGetLayerInfo"},
    {"ndi.ptz", "NdiPtz", "struct variant IpcCommand::NdiPtz"},
    {"syphon.discover", "SyphonDiscover", "struct variant IpcCommand::SyphonDiscover"},
    {"syphon.add_layer", "SyphonAddLayer", "struct variant IpcCommand::SyphonAddLayer"},
    {"syphon.remove_layer", "SyphonRemoveLayer", "struct variant IpcCommand::SyphonRemoveLayer"},
    {"syphon.list_layers", "SyphonListLayers", "struct variant IpcCommand::SyphonListLayers"},
    {"syphon.get_layer_info", "SyphonGetLayerInfo", "struct variant IpcCommand::SyphonGetLayerInfo"},
    {"orvane_display.discover", "OrvaneDisplayDiscover", "struct variant IpcCommand::OrvaneDisplayDiscover"},
    {"orvane_display.add_layer", "OrvaneDisplayAddLayer", "struct variant IpcCommand::OrvaneDisplayAddLayer"},
    {"orvane_display.get_thumbnail", "OrvaneDisplayGetThumbnail", "struct variant IpcCommand::OrvaneDisplayGetThumbnail"},
    {"orvane_display.remove_layer", "OrvaneDisplayRemoveLayer", "struct variant IpcCommand::OrvaneDisplayRemoveLayer"},
    {"orvane_display.list_layers", "OrvaneDisplayListLayers", "struct variant IpcCommand::OrvaneDisplayListLayers"},
    {"orvane_display.get_layer_info", "OrvaneDisplayGetLayerInfo", "struct variant IpcCommand::OrvaneDisplayGetLayerInfo"},
    {"orvane_display.request_keyframe", "OrvaneDisplayRequestKeyframe", "struct variant IpcCommand::OrvaneDisplayRequestKeyframe"},
    {"orvane_display.set_decode_bit_depth", "OrvaneDisplaySetDecodeBitDepth", "struct variant IpcCommand::OrvaneDisplaySetDecodeBitDepth"},
    {"orvane_display.keyboard_action", "OrvaneDisplayKeyboardAction", "struct variant IpcCommand::OrvaneDisplayKeyboardAction"},
    {"settings.get", "SettingsGet", "struct variant IpcCommand::SettingsGet"},
    {"settings.save", "SettingsSave", "struct variant IpcCommand::SettingsSave"}
}};

const json::RecordDef& unit_record(std::size_t index) {
    // Built on first use: the names above may not be initialised yet when
    // another source file's tables are.
    static const std::vector<json::RecordDef> records = [] {
        std::vector<json::RecordDef> out;
        out.reserve(kCommandCount);
        for (const auto& name : kCommandNames) out.push_back(json::RecordDef{name.expecting, {}, true});
        return out;
    }();
    return records[index];
}

namespace {

const json::TaggedDef& command_def() {
    static const json::TaggedDef def = [] {
        KindTable kinds(kCommandCount);
        add_engine_kinds(kinds);
        add_media_kinds(kinds);
        add_timeline_kinds(kinds);
        add_grid_kinds(kinds);
        add_shader_kinds(kinds);
        add_text_generator_kinds(kinds);
        add_storage_kinds(kinds);
        add_preset_kinds(kinds);
        add_capture_kinds(kinds);
        add_screen_kinds(kinds);
        add_pixelhue_kinds(kinds);
        add_composition_kinds(kinds);
        add_airplay_kinds(kinds);
        add_ndi_kinds(kinds);
        add_syphon_kinds(kinds);
        add_display_link_kinds(kinds);
        add_switcher_kinds(kinds);
        return json::make_tagged("cmd", "IpcCommand", std::move(kinds));
    }();
    return def;
}

// The record a "cmd" value names, when it names one.
const json::RecordDef* record_named(const json::Node& tag, const json::TaggedDef& def) {
    if (tag.kind != json::Kind::String) return nullptr;
    for (std::size_t i = 0; i < def.tags.size(); ++i)
        if (def.tags[i] == tag.text) return def.kinds[i].record;
    return nullptr;
}

// The members of a command line that get built: every "cmd" (the tagged
// reader judges repeats and names) and, once the command is known, the
// members its record reads. Anything else, up to a whole control line, is
// only checked as JSON. The command is known at once when "cmd" comes first;
// members before it cannot be judged yet and are skipped. In the positional
// form the name is always first.
class CommandMembers final : public json::TopLevelMembers {
public:
    CommandMembers(const json::TaggedDef& def, const json::RecordDef* chosen, LineWatcher* watcher = nullptr)
        : def_(def), chosen_(chosen), watcher_(watcher) {}

    const json::RecordDef* chosen() const { return chosen_; }

    bool keep(std::string_view key) override {
        if (key == def_.tag_member) return true;
        if (chosen_ == nullptr) {
            member_before_tag_ = true;
            return false;
        }
        return json::reads_member(*chosen_, key);
    }

    void kept(const json::Member& member) override {
        if (chosen_ == nullptr && !member_before_tag_ && member.key == def_.tag_member)
            chosen_ = record_named(member.value, def_);
    }

    // In the positional form the name comes first and the members follow;
    // items past the record's last member are an error that only needs
    // their number.
    bool keep_item(std::size_t index) override {
        return index == 0 || (chosen_ != nullptr && index <= chosen_->fields.size());
    }

    void kept_item(const json::Node& item) override {
        if (chosen_ == nullptr && !item_seen_) chosen_ = record_named(item, def_);
        item_seen_ = true;
    }

    void passed(std::string_view key, const json::Node& value) override {
        if (watcher_ != nullptr) watcher_->member(key, value);
    }
    void finished() override {
        if (watcher_ != nullptr) watcher_->whole_text_read();
    }

private:
    const json::TaggedDef& def_;
    const json::RecordDef* chosen_;
    LineWatcher* watcher_;
    bool item_seen_ = false;
    bool member_before_tag_ = false;
};

// The command line as a tree holding only what the command's reader uses.
// When "cmd" came after other members the text is read a second time with
// the command known; when "cmd" is missing, repeated or names nothing, the
// first reading already holds all the tagged reader needs for its message.
// Only the first reading, which always covers the whole text, is watched.
json::Node parse_command_tree(std::string_view text, LineWatcher* watcher) {
    const json::TaggedDef& def = command_def();
    CommandMembers first(def, nullptr, watcher);
    json::Node tree = json::parse_text(text, first);
    if (tree.kind != json::Kind::Object || first.chosen() != nullptr) return tree;
    const json::Node* tag = nullptr;
    for (const auto& member : tree.members) {
        if (member.key != def.tag_member) continue;
        if (tag != nullptr) return tree;
        tag = &member.value;
    }
    const json::RecordDef* record = tag == nullptr ? nullptr : record_named(*tag, def);
    if (record == nullptr || record->unit) return tree;
    CommandMembers second(def, record);
    return json::parse_text(text, second);
}

}  // namespace
}  // namespace detail

namespace {

common::Result<IpcCommand> parse_watched(std::string_view text, LineWatcher* watcher) {
    try {
        json::Node node = detail::parse_command_tree(text, watcher);
        json::Context context;
        IpcCommand out;
        json::read_tagged(node, context, &out.variant(), detail::command_def());
        // Judged on the command as read rather than on the text, so members
        // given by position or under another accepted name count the same.
        const json::Node read_back = json::write_tagged(&out.variant(), out.index(), detail::command_def());
        if (auto refused = detail::find_over_long_id(read_back)) {
            return common::fail(std::move(*refused));
        }
        return out;
    } catch (const json::Error& error) {
        return common::fail(error.text());
    }
}

}  // namespace

common::Result<IpcCommand> parse_command(std::string_view text) { return parse_watched(text, nullptr); }

common::Result<IpcCommand> parse_command(std::string_view text, LineWatcher& watcher) {
    return parse_watched(text, &watcher);
}

std::string_view command_name(const IpcCommand& command) { return detail::kCommandNames[command.index()].name; }

std::string_view command_variant_name(const IpcCommand& command) {
    return detail::kCommandNames[command.index()].variant;
}

}  // namespace ipc
