// The envelope every control command shares: how the name is found, how the
// unit commands take their members, and the reader's exact messages.
#include <gtest/gtest.h>

#include <string>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

// The whole vocabulary in declaration order, as an unknown name lists it.
const std::string kAllNames =
    "`engine.ping`, `outputs.list`, `output.create`, `output.destroy`, `layer.set`, `scene.reset`, "
    "`telemetry.subscribe`, `engine.shutdown`, `video.load`, `video.unload`, `video.play`, `video.pause`, "
    "`video.stop`, `video.seek`, `video.set_loop`, `video.set_playback_mode`, `video.set_speed`, "
    "`video.set_volume`, `video.set_mute`, `video.get_info`, `pdf.get_info`, `pdf.page_set`, "
    "`pdf.page_next`, `pdf.page_prev`, `video.set_direction`, `video.set_seek_in`, `video.set_seek_out`, "
    "`image.load`, `image.unload`, `timeline.create`, `timeline.save`, `timeline.sync`, "
    "`timeline.curve_interaction_override`, `timeline.load`, `timeline.list`, `timeline.delete`, "
    "`timeline.play`, `timeline.pause`, `timeline.stop`, `timeline.seek`, `timeline.play_next_cue`, "
    "`timeline.play_first_to_next_cue`, `timeline.render.start`, `timeline.render.status`, "
    "`timeline.render.cancel`, `grid.create`, `grid.save`, `grid.sync`, `grid.load`, `grid.list`, "
    "`grid.delete`, `grid.trigger`, `grid.stop_layer`, `grid.clear`, `grid.playback`, "
    "`grid.slot_video_sample`, `grid.thumbnail.store`, `shader.load`, `shader.unload`, "
    "`shader.update_input`, `shader.get_info`, `touch.load`, `touch.unload`, `touch.update_input`, "
    "`touch.get_info`, `ovfx.scan`, `ovfx.list`, `ovfx.load`, `ovfx.unload`, `ovfx.action`, "
    "`ovfx.params`, `text_generator.play`, `text_generator.stop`, `text_generator.reset`, "
    "`layer.timeline_play`, `layer.timeline_stop`, `layer.timeline_reset`, `storage.list`, "
    "`storage.upload`, `storage.delete`, `storage.get_path`, `preset.save`, `preset.load`, `preset.list`, "
    "`preset.delete`, `preset.rename`, `capture.list_devices`, `capture.start`, `capture.stop`, "
    "`desktop_capture.list_sources`, `desktop_capture.start`, `desktop_capture.stop`, "
    "`desktop_capture.list_sessions`, `screen.create`, `screen.rename`, `screen.delete`, `screens.list`, "
    "`bus.get`, `bus.note_set`, `viewport.set`, `viewport.capture`, `layer.add`, `layer.remove`, "
    "`layer.patch`, `switcher.take`, `switcher.cut`, `switcher.swap`, `switcher.copy`, "
    "`switcher.clear_pvw`, `pixelhue.list_presets`, `pixelhue.apply_preset`, `pixelhue.take`, "
    "`pixelhue.list_screens`, `pixelhue.list_interfaces`, `pixelhue.list_layers`, "
    "`pixelhue.upsert_layer`, `pixelhue.set_layer_window`, `pixelhue.delete_layer`, `snapshot.request`, "
    "`composition.get`, `composition.set`, `airplay.start`, `airplay.stop`, `airplay.start_shm`, "
    "`airplay.stop_shm`, `airplay.start_stdout`, `airplay.stop_stdout`, `airplay.start_native`, "
    "`airplay.stop_native`, `airplay.rename`, `airplay.get_resolution`, `airplay.list`, `ndi.discover`, "
    "`ndi.add_layer`, `ndi.remove_layer`, `ndi.list_layers`, `ndi.get_layer_info`, `ndi.ptz`, "
    "`syphon.discover`, `syphon.add_layer`, `syphon.remove_layer`, `syphon.list_layers`, "
    "`syphon.get_layer_info`, `orvane_display.discover`, `orvane_display.add_layer`, "
    "`orvane_display.get_thumbnail`, `orvane_display.remove_layer`, `orvane_display.list_layers`, "
    "`orvane_display.get_layer_info`, `orvane_display.request_keyframe`, "
    "`orvane_display.set_decode_bit_depth`, `orvane_display.keyboard_action`, `settings.get`, "
    "`settings.save`";

std::string unknown(const std::string& name, const std::string& position) {
    std::string out = "unknown variant `";
    out += name;
    out += "`, expected one of ";
    out += kAllNames;
    out += position;
    return out;
}

TEST(CommandEnvelope, UnitCommandsSkipMembersAndTakeNoElements) {
    const Case cases[] = {
        {R"({"cmd":"engine.ping"})", ok(ipc::Ping{})},
        {R"({"message_id":7,"cmd":"engine.ping"})", ok(ipc::Ping{})},
        {R"({"cmd":"engine.ping","x":[1,2,{"y":null}]})", ok(ipc::Ping{})},
        {R"({"cmd":"outputs.list"})", ok(ipc::OutputsList{})},
        {R"({"cmd":"scene.reset","anything":"goes"})", ok(ipc::SceneReset{})},
        {R"({"cmd":"telemetry.subscribe"})", ok(ipc::TelemetrySubscribe{})},
        {R"({"cmd":"engine.shutdown","message_id":3})", ok(ipc::Shutdown{})},
        {R"(["engine.ping"])", ok(ipc::Ping{})},
        {R"(["engine.ping",null])", error("invalid length 1, expected 0 elements in sequence")},
        {R"(["engine.shutdown",1])", error("invalid length 1, expected 0 elements in sequence")},
    };
    check_all(cases);
}

TEST(CommandEnvelope, NameIsFoundAnywhereAndOnlyOnce) {
    const Case cases[] = {
        {R"({"a":1,"cmd":"engine.ping"})", ok(ipc::Ping{})},
        {R"({"cmd":"engine.ping","b":[1,2]})", ok(ipc::Ping{})},
        {"{}", error("missing field `cmd` at line 1 column 2")},
        {"[]", error("missing field `cmd` at line 1 column 2")},
        {R"({"cmd":"engine.ping","cmd":"engine.ping"})", error("duplicate field `cmd` at line 1 column 26")},
        {R"({"cmd":"engine.ping","cmd":"outputs.list"})", error("duplicate field `cmd` at line 1 column 26")},
        {R"({"cmd":5})", error("invalid type: integer `5`, expected variant identifier at line 1 column 8")},
        {R"({"cmd":null})", error("invalid type: null, expected variant identifier at line 1 column 11")},
        {R"("engine.ping")",
         error("invalid type: string \"engine.ping\", expected internally tagged enum IpcCommand at line 1 column 13")},
        {"5", error("invalid type: integer `5`, expected internally tagged enum IpcCommand at line 1 column 1")},
    };
    check_all(cases);
}

TEST(CommandEnvelope, UnknownNameListsTheWholeVocabularyInOrder) {
    const Case cases[] = {
        {R"({"cmd":"Engine.Ping"})", error(unknown("Engine.Ping", " at line 1 column 20"))},
        {R"({"cmd":" engine.ping"})", error(unknown(" engine.ping", " at line 1 column 21"))},
        {R"(["video.Seek","a",1])", error(unknown("video.Seek", " at line 1 column 13"))},
    };
    check_all(cases);
}

TEST(CommandEnvelope, NamesAndVariantNamesFollowTheVocabulary) {
    struct Named {
        const char* input;
        const char* name;
        const char* variant;
    };
    const Named cases[] = {
        {R"({"cmd":"engine.ping"})", "engine.ping", "Ping"},
        {R"({"cmd":"engine.shutdown"})", "engine.shutdown", "Shutdown"},
        {R"({"cmd":"video.set_playback_mode","video_id":"a","mode":"loop"})", "video.set_playback_mode",
         "VideoSetPlaybackMode"},
        {R"({"cmd":"airplay.get_resolution","airplay_id":"a"})", "airplay.get_resolution", "AirPlayGetResolution"},
        {R"({"cmd":"settings.save","settings":{"airplay":{"resolution":"1920x1080@30","enable_h265":true,)"
         R"("enable_hls":false,"auto_start":true},"composition":{"target_fps":60,"width":1920,"height":1080}}})",
         "settings.save", "SettingsSave"},
    };
    for (const auto& c : cases) {
        auto parsed = ipc::parse_command(c.input);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(ipc::command_name(*parsed), c.name);
        EXPECT_EQ(ipc::command_variant_name(*parsed), c.variant);
    }
}

TEST(CommandEnvelope, MemberMatchingIsExactAndStopsAtTheFirstFault) {
    const Case cases[] = {
        {R"({"cmd":"video.seek","video_id":"a"})", error("missing field `time`")},
        {R"({"cmd":"video.seek","video_id":"a","time":1,"time":2})", error("duplicate field `time`")},
        {R"({"cmd":"video.seek","Video_id":"a","time":1})", error("missing field `video_id`")},
        {R"({"cmd":"video.seek","video_id":"a","time":"x","time":1})",
         error("invalid type: string \"x\", expected f64")},
        {R"(["video.seek","a",12.5])", ok(ipc::VideoSeek{.video_id = "a", .time = 12.5})},
        {R"(["video.seek","a"])", error("invalid length 1, expected struct variant IpcCommand::VideoSeek with 2 elements")},
        {R"(["video.seek","a",1,2])", error("invalid length 3, expected 2 elements in sequence")},
        {R"(["output.destroy"])",
         error("invalid length 0, expected struct variant IpcCommand::OutputDestroy with 1 element")},
    };
    check_all(cases);
}

TEST(CommandEnvelope, MemberTypesAcceptOnlyTheirOwnValues) {
    const Case cases[] = {
        {R"({"cmd":"layer.set","layer_id":-1})", error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"layer.set","layer_id":4294967296})", error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"layer.set","layer_id":1.5})", error("invalid type: floating point `1.5`, expected u32")},
        {R"({"cmd":"layer.set","layer_id":"5"})", error("invalid type: string \"5\", expected u32")},
        {R"({"cmd":"video.seek","video_id":"a","time":2})", ok(ipc::VideoSeek{.video_id = "a", .time = 2.0})},
        {R"({"cmd":"video.set_mute","video_id":"a","mute":1})", error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"video.play","video_id":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"timeline.list","message_id":"5"})", error("invalid type: string \"5\", expected u32")},
        {R"({"cmd":"video.play","video_id":"a","message_id":"5"})", ok(ipc::VideoPlay{.video_id = "a"})},
    };
    check_all(cases);
}

TEST(CommandEnvelope, MalformedTextFailsWithAPosition) {
    auto parsed = ipc::parse_command(R"({"cmd":"engine.ping"} x)");
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().find(" at line 1 column "), std::string::npos) << parsed.error();
}

TEST(CommandEnvelope, CopiesAreDeepAndMovedFromCommandsStayUsable) {
    auto parsed = ipc::parse_command(R"({"cmd":"video.load","video_id":"a","path":"/m/a.mov"})");
    ASSERT_TRUE(parsed.has_value());
    ipc::IpcCommand copy = *parsed;
    std::get<ipc::VideoLoad>(copy.variant()).path = "/m/b.mov";
    EXPECT_EQ(std::get<ipc::VideoLoad>(parsed->variant()).path, "/m/a.mov");
    ipc::IpcCommand moved = std::move(copy);
    EXPECT_EQ(std::get<ipc::VideoLoad>(moved.variant()).path, "/m/b.mov");
    EXPECT_EQ(ipc::command_name(copy), "engine.ping");  // NOLINT(bugprone-use-after-move)
}

}  // namespace
