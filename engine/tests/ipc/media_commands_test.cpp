// Video clip, PDF page and still-image commands: every member is checked for
// type and presence only; ranges and meanings belong to the dispatcher.
#include <gtest/gtest.h>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

TEST(VideoCommands, MembersAreReadAsSent) {
    const Case cases[] = {
        {R"({"cmd":"video.play","video_id":"a","screen_id":"main"})", ok(ipc::VideoPlay{.video_id = "a"})},
        {R"({"cmd":"video.seek","video_id":"a","time":0})", ok(ipc::VideoSeek{.video_id = "a", .time = 0.0})},
        {R"({"cmd":"video.seek","video_id":"a","time":null})", error("invalid type: null, expected f64")},
        {R"({"cmd":"video.seek","video_id":"a"})", error("missing field `time`")},
        {R"({"cmd":"video.set_speed","video_id":"a","speed":2})", ok(ipc::VideoSetSpeed{.video_id = "a", .speed = 2.0f})},
        {R"({"cmd":"video.set_volume","video_id":"a","volume":1.5})",
         ok(ipc::VideoSetVolume{.video_id = "a", .volume = 1.5f})},
        {R"({"cmd":"video.set_volume","video_id":"a","volume":"1"})", error("invalid type: string \"1\", expected f32")},
        {R"({"cmd":"video.set_playback_mode","video_id":"a","mode":" Bounce"})",
         ok(ipc::VideoSetPlaybackMode{.video_id = "a", .mode = " Bounce"})},
        {R"({"cmd":"video.set_mute","video_id":"a","mute":1})", error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"video.set_mute","video_id":"a","mute":false})", ok(ipc::VideoSetMute{.video_id = "a", .mute = false})},
        {R"({"cmd":"video.set_loop","video_id":"a","enabled":null})", error("invalid type: null, expected a boolean")},
        {R"({"cmd":"video.load","video_id":"a"})", error("missing field `path`")},
        {R"({"cmd":"video.load","video_id":"a","path":"/nowhere.mov"})",
         ok(ipc::VideoLoad{.video_id = "a", .path = "/nowhere.mov"})},
        {R"({"cmd":"video.get_info"})", error("missing field `video_id`")},
        {R"({"cmd":"video.unload","video_id":7})", error("invalid type: integer `7`, expected a string")},
    };
    check_all(cases);
}

TEST(VideoCommands, DirectionIsASignedByte) {
    const Case cases[] = {
        {R"({"cmd":"video.set_direction","video_id":"a","direction":0})",
         ok(ipc::VideoSetDirection{.video_id = "a", .direction = 0})},
        {R"({"cmd":"video.set_direction","video_id":"a","direction":-128})",
         ok(ipc::VideoSetDirection{.video_id = "a", .direction = -128})},
        {R"({"cmd":"video.set_direction","video_id":"a","direction":127})",
         ok(ipc::VideoSetDirection{.video_id = "a", .direction = 127})},
        {R"({"cmd":"video.set_direction","video_id":"a","direction":128})",
         error("invalid value: integer `128`, expected i8")},
        {R"({"cmd":"video.set_direction","video_id":"a","direction":-129})",
         error("invalid value: integer `-129`, expected i8")},
        {R"({"cmd":"video.set_direction","video_id":"a","direction":1.0})",
         error("invalid type: floating point `1.0`, expected i8")},
    };
    check_all(cases);
}

TEST(VideoCommands, InAndOutPointsMayBeCleared) {
    const Case cases[] = {
        {R"({"cmd":"video.set_seek_in","video_id":"a"})", ok(ipc::VideoSetSeekIn{.video_id = "a"})},
        {R"({"cmd":"video.set_seek_in","video_id":"a","time":null})", ok(ipc::VideoSetSeekIn{.video_id = "a"})},
        {R"({"cmd":"video.set_seek_in","video_id":"a","time":12.5})",
         ok(ipc::VideoSetSeekIn{.video_id = "a", .time = 12.5})},
        {R"({"cmd":"video.set_seek_out","video_id":"a","time":12.5})",
         ok(ipc::VideoSetSeekOut{.video_id = "a", .time = 12.5})},
        {R"({"cmd":"video.set_seek_out","video_id":"a","time":null,"time":1})", error("duplicate field `time`")},
        {R"({"cmd":"video.set_seek_out","video_id":"a","time":"1"})", error("invalid type: string \"1\", expected f64")},
        {R"(["video.seek","a",2.5])", ok(ipc::VideoSeek{.video_id = "a", .time = 2.5})},
        {R"(["video.set_seek_out","a",null])", ok(ipc::VideoSetSeekOut{.video_id = "a"})},
        {R"(["video.set_seek_out","a"])",
         error("invalid length 1, expected struct variant IpcCommand::VideoSetSeekOut with 2 elements")},
        {R"(["video.play"])", error("invalid length 0, expected struct variant IpcCommand::VideoPlay with 1 element")},
    };
    check_all(cases);
}

TEST(PdfAndImageCommands, PageMembersAndDefaults) {
    const Case cases[] = {
        {R"({"cmd":"pdf.get_info","pdf_id":"doc.pdf"})", ok(ipc::PdfGetInfo{.pdf_id = "doc.pdf"})},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":0,"transition_duration":1})",
         ok(ipc::PdfPageSet{.screen_id = "main", .bus = "pgm", .layer_id = "l", .page = 0, .transition_duration = 1.0f})},
        {R"({"cmd":"pdf.page_next","screen_id":"main","bus":"pvw"})", error("missing field `layer_id`")},
        {R"(["pdf.page_prev","main","pgm","l"])",
         error("invalid length 5, expected struct variant IpcCommand::PdfPagePrev with 6 elements")},
        {R"({"cmd":"image.load","image_id":"i","path":"/a.png"})", ok(ipc::ImageLoad{.image_id = "i", .path = "/a.png"})},
        {R"({"cmd":"image.unload"})", error("missing field `image_id`")},
    };
    check_all(cases);
}

}  // namespace
