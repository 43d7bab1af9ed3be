// Capture and desktop-capture commands: the start commands fill an absent
// size, rate or pointer flag with the shared defaults, in either form; the
// start and stop commands carry no reply number of their own, the list
// commands carry nothing else.
#include <gtest/gtest.h>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

const ipc::CaptureStart kCamera{.capture_id = "cam", .device_id = "dev"};
const ipc::DesktopCaptureStart kDesktop{.capture_id = "desk", .mode = "display"};

ipc::CaptureStart camera_sized(std::uint32_t width, std::uint32_t height, double fps) {
    auto out = kCamera;
    out.width = width;
    out.height = height;
    out.fps = fps;
    return out;
}

TEST(CaptureCommands, DefaultsAndTheClientMistakesTheyMeet) {
    // Every default spelt out, so a changed default shows here.
    const ipc::DesktopCaptureStart window_only{.capture_id = "desk", .mode = "WINDOW", .target_id = std::nullopt,
                                               .width = 1920, .height = 1080, .fps = 60.0, .show_cursor = true};
    const Case cases[] = {
        // Only the two ids: no connector, 1920 by 1080 at 60.
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev"})",
         ok(ipc::CaptureStart{.capture_id = "cam", .device_id = "dev", .connector_id = std::nullopt, .width = 1920,
                              .height = 1080, .fps = 60.0})},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","fps":30})", ok(camera_sized(1920, 1080, 30.0))},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","width":1280.0})",
         error("invalid type: floating point `1280.0`, expected u32")},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","width":-1})",
         error("invalid value: integer `-1`, expected u32")},
        // A default is for an absent member, never for null.
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","width":null})",
         error("invalid type: null, expected u32")},
        {R"({"cmd":"capture.start","device_id":"dev","connector_id":"sdi-1","width":1280,"height":720,"fps":50})",
         error("missing field `capture_id`")},
        // The record has no reply number, so any value under that key is skipped.
        {R"({"cmd":"capture.stop","capture_id":"cam","message_id":5})", ok(ipc::CaptureStop{.capture_id = "cam"})},
        {R"({"cmd":"capture.stop","capture_id":"cam","message_id":"x"})", ok(ipc::CaptureStop{.capture_id = "cam"})},
        {R"({"cmd":"capture.list_devices","message_id":"x"})", error("invalid type: string \"x\", expected u32")},
        // The mode stays as sent; the desktop capture reads it later.
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"WINDOW"})", ok(window_only)},
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"WINDOW","show_cursor":"false"})",
         error("invalid type: string \"false\", expected a boolean")},
        {R"(["capture.start","cam","dev"])", ok(kCamera)},
        {R"(["capture.start","cam","dev",null,1280,720])", ok(camera_sized(1280, 720, 60.0))},
        {R"(["capture.start","cam"])",
         error("invalid length 1, expected struct variant IpcCommand::CaptureStart with 6 elements")},
        {R"(["capture.start","cam","dev",null,1280,720,30,true])", error("invalid length 7, expected 6 elements in sequence")},
        {R"(["desktop_capture.stop"])",
         error("invalid length 0, expected struct variant IpcCommand::DesktopCaptureStop with 1 element")},
        {R"(["desktop_capture.list_sessions",null])", ok(ipc::DesktopCaptureListSessions{})},
    };
    check_all(cases);
}

TEST(CaptureCommands, EveryRecordInBothFormsAndItsRefusals) {
    const ipc::CaptureStart card{
        .capture_id = "cam", .device_id = "dev", .connector_id = "sdi-1", .width = 3840, .height = 2160, .fps = 59.94};
    const ipc::DesktopCaptureStart app{.capture_id = "desk", .mode = "app", .target_id = "app:42", .width = 0,
                                       .height = 0, .fps = 0.0, .show_cursor = false};
    const Case cases[] = {
        // capture.list_devices
        {R"({"cmd":"capture.list_devices"})", ok(ipc::CaptureListDevices{})},
        {R"({"cmd":"capture.list_devices","message_id":3})", ok(ipc::CaptureListDevices{.message_id = 3u})},
        {R"(["capture.list_devices",4294967295])", ok(ipc::CaptureListDevices{.message_id = 4294967295u})},
        {R"(["capture.list_devices"])",
         error("invalid length 0, expected struct variant IpcCommand::CaptureListDevices with 1 element")},
        {R"(["capture.list_devices",null,null])", error("invalid length 2, expected 1 element in sequence")},
        {R"({"cmd":"capture.list_devices","message_id":1,"message_id":1})", error("duplicate field `message_id`")},
        {R"({"cmd":"capture.list_devices","message_id":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"capture.list_devices","message_id":1.5})", error("invalid type: floating point `1.5`, expected u32")},

        // capture.start
        {R"({"cmd":"capture.start","fps":59.94,"height":2160,"width":3840,"connector_id":"sdi-1","device_id":"dev","capture_id":"cam"})",
         ok(card)},
        {R"(["capture.start","cam","dev","sdi-1",3840,2160,59.94])", ok(card)},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","connector_id":null})", ok(kCamera)},
        {R"({"cmd":"capture.start","capture_id":"cam"})", error("missing field `device_id`")},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","connector_id":null,"connector_id":"sdi-1"})",
         error("duplicate field `connector_id`")},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":7})", error("invalid type: integer `7`, expected a string")},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","height":"720"})",
         error("invalid type: string \"720\", expected u32")},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","height":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","fps":"30"})",
         error("invalid type: string \"30\", expected f64")},
        {R"({"cmd":"capture.start","capture_id":"cam","device_id":"dev","fps":null})",
         error("invalid type: null, expected f64")},

        // capture.stop
        {R"({"cmd":"capture.stop","capture_id":""})", ok(ipc::CaptureStop{.capture_id = ""})},
        {R"(["capture.stop","cam"])", ok(ipc::CaptureStop{.capture_id = "cam"})},
        {R"(["capture.stop","cam",5])", error("invalid length 2, expected 1 element in sequence")},
        {R"({"cmd":"capture.stop","captureId":"cam"})", error("missing field `capture_id`")},
        {R"({"cmd":"capture.stop","capture_id":"cam","capture_id":"cam"})", error("duplicate field `capture_id`")},
        {R"({"cmd":"capture.stop","capture_id":null})", error("invalid type: null, expected a string")},

        // desktop_capture.list_sources
        {R"({"cmd":"desktop_capture.list_sources","message_id":null})", ok(ipc::DesktopCaptureListSources{})},
        {R"(["desktop_capture.list_sources",8])", ok(ipc::DesktopCaptureListSources{.message_id = 8u})},
        {R"(["desktop_capture.list_sources"])",
         error("invalid length 0, expected struct variant IpcCommand::DesktopCaptureListSources with 1 element")},
        {R"({"cmd":"desktop_capture.list_sources","message_id":null,"message_id":8})",
         error("duplicate field `message_id`")},
        {R"({"cmd":"desktop_capture.list_sources","message_id":-1})", error("invalid value: integer `-1`, expected u32")},

        // desktop_capture.start
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"app","target_id":"app:42","width":0,"height":0,"fps":0,"show_cursor":false})",
         ok(app)},
        {R"(["desktop_capture.start","desk","app","app:42",0,0,0.0,false])", ok(app)},
        {R"(["desktop_capture.start","desk","display"])", ok(kDesktop)},
        {R"(["desktop_capture.start","desk"])",
         error("invalid length 1, expected struct variant IpcCommand::DesktopCaptureStart with 7 elements")},
        {R"(["desktop_capture.start","desk","display",null,0,0,0,true,1])",
         error("invalid length 8, expected 7 elements in sequence")},
        {R"({"cmd":"desktop_capture.start","capture_id":"desk"})", error("missing field `mode`")},
        {R"({"cmd":"desktop_capture.start","mode":"display"})", error("missing field `capture_id`")},
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"display","mode":"window"})",
         error("duplicate field `mode`")},
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"display","show_cursor":1})",
         error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"display","show_cursor":null})",
         error("invalid type: null, expected a boolean")},
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"display","target_id":3})",
         error("invalid type: integer `3`, expected a string")},
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"display","width":1e3})",
         error("invalid type: floating point `1000.0`, expected u32")},
        {R"({"cmd":"desktop_capture.start","capture_id":"desk","mode":"display","message_id":"x"})", ok(kDesktop)},

        // desktop_capture.stop
        {R"({"cmd":"desktop_capture.stop","capture_id":"desk"})", ok(ipc::DesktopCaptureStop{.capture_id = "desk"})},
        {R"(["desktop_capture.stop","desk"])", ok(ipc::DesktopCaptureStop{.capture_id = "desk"})},
        {R"({"cmd":"desktop_capture.stop"})", error("missing field `capture_id`")},
        {R"({"cmd":"desktop_capture.stop","capture_id":"a","capture_id":"b"})", error("duplicate field `capture_id`")},
        {R"({"cmd":"desktop_capture.stop","capture_id":["desk"]})", error("invalid type: sequence, expected a string")},

        // desktop_capture.list_sessions
        {R"({"cmd":"desktop_capture.list_sessions"})", ok(ipc::DesktopCaptureListSessions{})},
        {R"(["desktop_capture.list_sessions",0])", ok(ipc::DesktopCaptureListSessions{.message_id = 0u})},
        {R"(["desktop_capture.list_sessions",0,0])", error("invalid length 2, expected 1 element in sequence")},
        {R"({"cmd":"desktop_capture.list_sessions","message_id":2,"message_id":null})",
         error("duplicate field `message_id`")},
        {R"({"cmd":"desktop_capture.list_sessions","message_id":{}})", error("invalid type: map, expected u32")},
    };
    check_all(cases);
}

}  // namespace
