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

// Page numbers, fades and array lengths as clients send them; clamping and the
// page a layer ends up showing are the dispatcher's.
TEST(PdfAndImageCommands, PageNumbersFadesAndPositions) {
    const ipc::PdfPageSet page_set{.screen_id = "main", .bus = "pgm", .layer_id = "l", .page = 2};
    auto with_duration = [&](float seconds) {
        auto out = page_set;
        out.transition_duration = seconds;
        return out;
    };
    const ipc::PdfPageNext next{.screen_id = "main", .bus = "pgm", .layer_id = "l"};
    const Case cases[] = {
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l"})", error("missing field `page`")},
        {R"({"cmd":"pdf.page_next","screen_id":"main","bus":"pgm","layer_id":"l","page":4})", ok(next)},
        {R"({"cmd":"pdf.page_prev","screen_id":"main","bus":"pgm","layer_id":"l","page":4})",
         ok(ipc::PdfPagePrev{.screen_id = "main", .bus = "pgm", .layer_id = "l"})},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":4294967295})",
         ok(ipc::PdfPageSet{.screen_id = "main", .bus = "pgm", .layer_id = "l", .page = 4294967295u})},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":-1})",
         error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":2.0})",
         error("invalid type: floating point `2.0`, expected u32")},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":"2"})",
         error("invalid type: string \"2\", expected u32")},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":2,"transition_duration":0})",
         ok(with_duration(0.0f))},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":2,"transition_duration":5})",
         ok(with_duration(5.0f))},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":2,"transition_duration":"1"})",
         error("invalid type: string \"1\", expected f32")},
        {R"({"cmd":"pdf.page_set","screen_id":"main","bus":"pgm","layer_id":"l","page":2,"transition_enabled":null,"transition_duration":null})",
         ok(page_set)},
        {R"({"cmd":"pdf.page_next","screen_id":"main","bus":"pgm","layer_id":"l","transition_enabled":1})",
         error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"pdf.page_next","screen_id":"main","bus":"pgm","layer_id":"l","transition_enabled":"true"})",
         error("invalid type: string \"true\", expected a boolean")},
        {R"({"cmd":"pdf.page_next","screen_id":"main","bus":null,"layer_id":"l"})",
         error("invalid type: null, expected a string")},
        {R"({"cmd":"pdf.page_next","Screen_id":"main","bus":"pgm","layer_id":"l"})", error("missing field `screen_id`")},
        {R"({"cmd":"pdf.page_next","screen_id":"main","bus":"pgm","layer_id":"l","message_id":1.5})",
         error("invalid type: floating point `1.5`, expected u32")},
        {R"({"cmd":"pdf.get_info","pdf_id":"doc.pdf","path":null})", ok(ipc::PdfGetInfo{.pdf_id = "doc.pdf"})},
        {R"({"cmd":"pdf.get_info","pdf_id":"pdfpage::doc.pdf::3","path":"  "})",
         ok(ipc::PdfGetInfo{.pdf_id = "pdfpage::doc.pdf::3", .path = "  "})},
        {R"({"cmd":"image.load","image_id":"pdfpage::doc.pdf::4","path":"/nonexistent/DOC.PDF","message_id":"x"})",
         ok(ipc::ImageLoad{.image_id = "pdfpage::doc.pdf::4", .path = "/nonexistent/DOC.PDF"})},
        {R"({"cmd":"image.unload","image_id":"i","message_id":3})", ok(ipc::ImageUnload{.image_id = "i"})},
        {R"({"cmd":"image.load","image_id":"i"})", error("missing field `path`")},
        {R"(["pdf.page_next","main","pgm","l"])",
         error("invalid length 5, expected struct variant IpcCommand::PdfPageNext with 6 elements")},
        {R"(["pdf.page_next","main","pgm","l",null,null,null])", ok(next)},
        {R"(["pdf.get_info","doc.pdf"])",
         error("invalid length 2, expected struct variant IpcCommand::PdfGetInfo with 3 elements")},
        {R"(["pdf.page_set","main","pgm","l",2,null,null])",
         error("invalid length 6, expected struct variant IpcCommand::PdfPageSet with 7 elements")},
        {R"(["pdf.page_set","main","pgm","l",2,null,null,null])", ok(page_set)},
        {R"(["image.load","i"])", error("invalid length 1, expected struct variant IpcCommand::ImageLoad with 2 elements")},
        {R"(["image.unload"])", error("invalid length 0, expected struct variant IpcCommand::ImageUnload with 1 element")},
        {R"(["image.unload","i"])", ok(ipc::ImageUnload{.image_id = "i"})},
        {R"(["image.unload","i",null])", error("invalid length 2, expected 1 element in sequence")},
    };
    check_all(cases);
}

}  // namespace
