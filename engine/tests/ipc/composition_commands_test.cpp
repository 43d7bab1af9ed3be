// Snapshot, composition and settings commands: presence and JSON types are
// checked here, sizes and rates by the dispatcher; the settings document is
// read by the settings file's own reader.
#include <gtest/gtest.h>

#include <string>

#include "command_cases.hpp"
#include "settings/app_settings.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

// The smallest document the settings reader takes: the two required members.
constexpr const char* kDocument =
    R"({"airplay":{"resolution":"1280x720@60","enable_h265":false,"enable_hls":true,"auto_start":false},)"
    R"("composition":{"target_fps":50,"width":1280,"height":720}})";

settings::AppSettings document_settings() {
    settings::AppSettings out;
    out.airplay = {.resolution = "1280x720@60", .enable_h265 = false, .enable_hls = true, .auto_start = false};
    out.composition = {.target_fps = 50.0, .width = 1280, .height = 720};
    return out;
}

std::string settings_save(const std::string& rest) { return std::string(R"({"cmd":"settings.save",)") + rest + "}"; }

// The examples that clients and the browser application rely on.
TEST(CompositionCommands, DocumentedExamples) {
    const Case cases[] = {
        {R"({"cmd":"composition.get"})", ok(ipc::CompositionGet{})},
        {R"(["composition.get"])", ok(ipc::CompositionGet{})},
        {R"(["composition.get",null])", ok(ipc::CompositionGet{})},
        {R"({"cmd":"composition.set","width":1920,"height":1080})",
         ok(ipc::CompositionSet{.width = 1920, .height = 1080})},
        {R"({"cmd":"composition.set","width":1920.0,"height":1080})",
         error("invalid type: floating point `1920.0`, expected u32")},
        {R"({"cmd":"composition.set","width":1920,"height":1080,"target_fps":30})",
         ok(ipc::CompositionSet{.width = 1920, .height = 1080, .target_fps = 30.0})},
        {R"(["composition.set",null,1920,1080])", ok(ipc::CompositionSet{.width = 1920, .height = 1080})},
        {R"(["composition.set",null,1920])",
         error("invalid length 2, expected struct variant IpcCommand::CompositionSet with 4 elements")},
        {R"({"cmd":"settings.get"})", ok(ipc::SettingsGet{})},
        {R"(["settings.get"])", error("invalid length 0, expected struct variant IpcCommand::SettingsGet with 1 element")},
        {R"(["settings.get",null])", ok(ipc::SettingsGet{})},
        {R"({"cmd":"settings.save","settings":{}})", error("missing field `airplay`")},
        {R"({"cmd":"settings.save","settings":null})", error("invalid type: null, expected struct AppSettings")},
        {R"({"cmd":"snapshot.request","screen_id":"main"})", error("missing field `bus`")},
        {R"({"cmd":"snapshot.request","screen_id":"main","bus":"pgm","message_id":"x"})",
         ok(ipc::SnapshotRequest{.screen_id = "main", .bus = "pgm"})},
        {R"({"cmd":"composition.get","screen_id":"cam","later":{"deep":[null]}})",
         ok(ipc::CompositionGet{.screen_id = "cam"})},
    };
    check_all(cases);
}

// Every record in both forms, with every member given.
TEST(CompositionCommands, EveryRecordReadsInObjectAndPositionalForm) {
    const Case cases[] = {
        {R"({"bus":"pvw","cmd":"snapshot.request","screen_id":"cam"})",
         ok(ipc::SnapshotRequest{.screen_id = "cam", .bus = "pvw"})},
        {R"(["snapshot.request","cam","pvw"])", ok(ipc::SnapshotRequest{.screen_id = "cam", .bus = "pvw"})},
        {R"({"cmd":"composition.get","screen_id":"cam"})", ok(ipc::CompositionGet{.screen_id = "cam"})},
        {R"(["composition.get","cam"])", ok(ipc::CompositionGet{.screen_id = "cam"})},
        {R"({"cmd":"composition.set","screen_id":"cam","width":3840,"height":2160,"target_fps":29.97})",
         ok(ipc::CompositionSet{.screen_id = "cam", .width = 3840, .height = 2160, .target_fps = 29.97})},
        {R"(["composition.set","cam",3840,2160,29.97])",
         ok(ipc::CompositionSet{.screen_id = "cam", .width = 3840, .height = 2160, .target_fps = 29.97})},
        {R"(["composition.set",null,0,4294967295,null])",
         ok(ipc::CompositionSet{.width = 0, .height = 4294967295u})},
        {R"({"cmd":"settings.get","message_id":7})", ok(ipc::SettingsGet{.message_id = 7})},
        {R"(["settings.get",7])", ok(ipc::SettingsGet{.message_id = 7})},
        {settings_save(std::string(R"("settings":)") + kDocument + R"(,"message_id":7)"),
         ok(ipc::SettingsSave{.settings = document_settings(), .message_id = 7})},
        {std::string(R"(["settings.save",)") + kDocument + ",7]",
         ok(ipc::SettingsSave{.settings = document_settings(), .message_id = 7})},
        // Unknown keys of the document are skipped as in the settings file.
        {settings_save(R"("settings":{"future":[1],"airplay":{"resolution":"1280x720@60","enable_h265":false,)"
                       R"("enable_hls":true,"auto_start":false},"composition":{"target_fps":50,"width":1280,"height":720}})"),
         ok(ipc::SettingsSave{.settings = document_settings()})},
    };
    check_all(cases);
}

TEST(CompositionCommands, MissingRepeatedAndWronglyTypedMembersAreRefused) {
    const Case cases[] = {
        {R"({"cmd":"snapshot.request","bus":"pgm"})", error("missing field `screen_id`")},
        {R"({"cmd":"composition.set","height":1080})", error("missing field `width`")},
        {R"({"cmd":"composition.set","screen_id":"cam","width":1920})", error("missing field `height`")},
        {R"({"cmd":"settings.save","message_id":7})", error("missing field `settings`")},
        {R"({"cmd":"snapshot.request","screen_id":"a","bus":"pgm","bus":"pvw"})", error("duplicate field `bus`")},
        {R"({"cmd":"composition.get","screen_id":null,"screen_id":"cam"})", error("duplicate field `screen_id`")},
        {R"({"cmd":"composition.set","width":1920,"height":1080,"target_fps":30,"target_fps":60})",
         error("duplicate field `target_fps`")},
        {R"({"cmd":"settings.get","message_id":null,"message_id":1})", error("duplicate field `message_id`")},
        {settings_save(std::string(R"("settings":)") + kDocument + R"(,"settings":)" + kDocument),
         error("duplicate field `settings`")},
        {R"({"cmd":"snapshot.request","screen_id":"a","bus":1})", error("invalid type: integer `1`, expected a string")},
        {R"({"cmd":"composition.get","screen_id":true})", error("invalid type: boolean `true`, expected a string")},
        {R"({"cmd":"composition.set","width":-1,"height":1080})", error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"composition.set","width":1920,"height":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"composition.set","width":1920,"height":"1080"})",
         error("invalid type: string \"1080\", expected u32")},
        {R"({"cmd":"composition.set","width":1920,"height":1080,"target_fps":"30"})",
         error("invalid type: string \"30\", expected f64")},
        {R"({"cmd":"composition.set","width":null,"height":1080})", error("invalid type: null, expected u32")},
        {R"({"cmd":"settings.get","message_id":-1})", error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"settings.get","message_id":4294967296})", error("invalid value: integer `4294967296`, expected u32")},
        {settings_save(std::string(R"("settings":)") + kDocument + R"(,"message_id":1.5)"),
         error("invalid type: floating point `1.5`, expected u32")},
        {R"({"cmd":"settings.save","settings":"{}"})", error("invalid type: string \"{}\", expected struct AppSettings")},
        // Faults inside the document are the settings reader's, without a position.
        {settings_save(R"("settings":{"airplay":{"resolution":"x","enable_h265":true,"enable_hls":false,"auto_start":true}})"),
         error("missing field `composition`")},
        {settings_save(R"("settings":{"airplay":{"resolution":"x","enable_h265":true,"enable_hls":false,"auto_start":true},)"
                       R"("composition":{"target_fps":60,"width":1920.5,"height":1080}})"),
         error("invalid type: floating point `1920.5`, expected u32")},
        {R"(["snapshot.request","main"])",
         error("invalid length 1, expected struct variant IpcCommand::SnapshotRequest with 2 elements")},
        {R"(["snapshot.request","main","pgm",7])", error("invalid length 3, expected 2 elements in sequence")},
        {R"(["composition.get","cam",null])", error("invalid length 2, expected 1 element in sequence")},
        {R"(["composition.set",null,1920,1080,30,7])", error("invalid length 5, expected 4 elements in sequence")},
        {R"(["composition.set"])",
         error("invalid length 1, expected struct variant IpcCommand::CompositionSet with 4 elements")},
        {std::string(R"(["settings.save",)") + kDocument + "]",
         error("invalid length 1, expected struct variant IpcCommand::SettingsSave with 2 elements")},
        {R"(["settings.save",[]])", error("invalid length 0, expected struct AppSettings with 14 elements")},
    };
    check_all(cases);
}

}  // namespace
