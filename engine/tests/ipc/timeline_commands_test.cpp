// Timeline document and transport commands: documents pass as any JSON
// value, and the array form needs every position up to the reply number.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

json::Value value(const char* text) { return json::Value(nlohmann::json::parse(text)); }

TEST(TimelineDocumentCommands, MembersAndDefaults) {
    const Case cases[] = {
        {R"({"cmd":"timeline.list"})", ok(ipc::TimelineList{})},
        {R"(["timeline.list"])", error("invalid length 0, expected struct variant IpcCommand::TimelineList with 1 element")},
        {R"(["timeline.list",null])", ok(ipc::TimelineList{})},
        {R"({"cmd":"timeline.create","timeline_id":"show"})", ok(ipc::TimelineCreate{.timeline_id = "show"})},
        {R"(["timeline.create","show"])",
         error("invalid length 2, expected struct variant IpcCommand::TimelineCreate with 3 elements")},
        {R"(["timeline.create","show",null,null])", ok(ipc::TimelineCreate{.timeline_id = "show"})},
        {R"({"cmd":"timeline.save","timeline_id":"show"})", error("missing field `document`")},
        {R"({"cmd":"timeline.save","timeline_id":"show","document":null})",
         ok(ipc::TimelineSave{.timeline_id = "show", .document = value("null")})},
        {R"({"cmd":"timeline.save","timeline_id":"show","document":5})",
         ok(ipc::TimelineSave{.timeline_id = "show", .document = value("5")})},
        {R"({"cmd":"timeline.sync","timeline_id":"show","document":[],"message_id":9})",
         ok(ipc::TimelineSync{.timeline_id = "show", .document = value("[]"), .message_id = 9u})},
        {R"({"cmd":"timeline.load","timeline_id":"show","path":"  "})",
         ok(ipc::TimelineLoad{.timeline_id = "show", .path = "  "})},
        {R"({"cmd":"timeline.delete","timeline_id":""})", ok(ipc::TimelineDelete{.timeline_id = ""})},
        {R"({"cmd":"timeline.delete","timelineId":"show"})", error("missing field `timeline_id`")},
    };
    check_all(cases);
}

TEST(TimelineDocumentCommands, CurveInteractionOverride) {
    const ipc::TimelineCurveInteractionOverride bare{.timeline_id = "a", .track_id = "t", .clip_id = "c"};
    auto with_hold = [&](std::uint64_t hold_ms) {
        auto out = bare;
        out.hold_ms = hold_ms;
        return out;
    };
    const Case cases[] = {
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","track_id":"t","clip_id":"c"})", ok(bare)},
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","track_id":"t","clip_id":"c","enabled":null})",
         ok(bare)},
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","track_id":"t","clip_id":"c","hold_ms":0})",
         ok(with_hold(0))},
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","track_id":"t","clip_id":"c","hold_ms":100000})",
         ok(with_hold(100000))},
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","track_id":"t","clip_id":"c","hold_ms":18446744073709551615})",
         ok(with_hold(18446744073709551615ull))},
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","track_id":"t","clip_id":"c","hold_ms":-1})",
         error("invalid value: integer `-1`, expected u64")},
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","track_id":"t","clip_id":"c","hold_ms":1200.0})",
         error("invalid type: floating point `1200.0`, expected u64")},
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","track_id":"t","clip_id":"c","enabled":"false"})",
         error("invalid type: string \"false\", expected a boolean")},
        {R"({"cmd":"timeline.curve_interaction_override","timeline_id":"a","clip_id":"c"})",
         error("missing field `track_id`")},
        {R"(["timeline.curve_interaction_override","a","t","c"])",
         error("invalid length 5, expected struct variant IpcCommand::TimelineCurveInteractionOverride with 6 elements")},
        {R"(["timeline.curve_interaction_override","a","t","c",null,null,null])", ok(bare)},
    };
    check_all(cases);
}

TEST(TimelineTransportCommands, MembersAndArrayLengths) {
    const Case cases[] = {
        {R"({"cmd":"timeline.seek","timeline_id":"show","time":12})",
         ok(ipc::TimelineSeek{.timeline_id = "show", .time = 12.0})},
        {R"({"cmd":"timeline.seek","timeline_id":"show","time":12.25})",
         ok(ipc::TimelineSeek{.timeline_id = "show", .time = 12.25})},
        {R"({"cmd":"timeline.seek","timeline_id":"show","time":-3})",
         ok(ipc::TimelineSeek{.timeline_id = "show", .time = -3.0})},
        {R"({"cmd":"timeline.seek","timeline_id":"show"})", error("missing field `time`")},
        {R"({"cmd":"timeline.seek","timeline_id":"show","time":null})", error("invalid type: null, expected f64")},
        {R"({"cmd":"timeline.seek","timeline_id":"show","time":"12"})",
         error("invalid type: string \"12\", expected f64")},
        {R"({"cmd":"timeline.play","timeline_id":"show","message_id":7})", ok(ipc::TimelinePlay{.timeline_id = "show"})},
        {R"(["timeline.play","show"])", ok(ipc::TimelinePlay{.timeline_id = "show"})},
        {R"(["timeline.play"])", error("invalid length 0, expected struct variant IpcCommand::TimelinePlay with 1 element")},
        {R"(["timeline.play","show",7])", error("invalid length 2, expected 1 element in sequence")},
        {R"(["timeline.seek","show",3.5])", ok(ipc::TimelineSeek{.timeline_id = "show", .time = 3.5})},
        {R"(["timeline.seek","show"])",
         error("invalid length 1, expected struct variant IpcCommand::TimelineSeek with 2 elements")},
        {R"({"cmd":"timeline.stop","timeline_id":""})", ok(ipc::TimelineStop{.timeline_id = ""})},
        {R"({"cmd":"timeline.play_next_cue","timeline_id":"s"})", ok(ipc::TimelinePlayNextCue{.timeline_id = "s"})},
        {R"({"cmd":"timeline.play_first_to_next_cue"})", error("missing field `timeline_id`")},
    };
    check_all(cases);
}

TEST(TimelineRenderCommands, MembersAndArrayLengths) {
    const ipc::TimelineRenderStart bare{.timeline_id = "show", .codec = "hevc"};
    auto with_quality = bare;
    with_quality.quality = 80;
    const Case cases[] = {
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"hevc"})", ok(bare)},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"hevc","quality":80})", ok(with_quality)},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"hevc","quality":256})",
         error("invalid value: integer `256`, expected u8")},
        {R"({"cmd":"timeline.render.start","timeline_id":"show"})", error("missing field `codec`")},
        {R"(["timeline.render.start","show","hevc"])",
         error("invalid length 8, expected struct variant IpcCommand::TimelineRenderStart with 9 elements")},
        {R"(["timeline.render.start","show"])",
         error("invalid length 1, expected struct variant IpcCommand::TimelineRenderStart with 9 elements")},
        {R"(["timeline.render.start"])",
         error("invalid length 0, expected struct variant IpcCommand::TimelineRenderStart with 9 elements")},
        {R"(["timeline.render.start","show","hevc",null,null,null,null,null,null,null])", ok(bare)},
        {R"(["timeline.render.status","j"])",
         error("invalid length 1, expected struct variant IpcCommand::TimelineRenderStatus with 2 elements")},
        {R"(["timeline.render.cancel","j"])",
         error("invalid length 1, expected struct variant IpcCommand::TimelineRenderCancel with 2 elements")},
        {R"(["timeline.render.cancel","j",null])", ok(ipc::TimelineRenderCancel{.job_id = "j"})},
    };
    check_all(cases);
}

// Codec words, buses, names and rates pass unchanged: the engine reads them,
// so the reader must neither clean nor refuse them.
TEST(TimelineRenderCommands, TextsAndNumbersAsClientsSendThem) {
    auto start = [](const char* timeline_id, const char* codec) {
        return ipc::TimelineRenderStart{.timeline_id = timeline_id, .codec = codec};
    };
    auto with = [&](auto change) {
        auto out = start("show", "h264");
        change(out);
        return out;
    };
    const Case cases[] = {
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"prores422"})", ok(start("show", "prores422"))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","quality":80,"audio_enabled":true,"fps":60,"screen_id":"__timeline_preview_show","bus":"pgm","message_id":12})",
         ok(ipc::TimelineRenderStart{.timeline_id = "show", .codec = "h264", .quality = 80, .audio_enabled = true,
                                     .fps = 60.0, .screen_id = "__timeline_preview_show", .bus = "pgm",
                                     .message_id = 12u})},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","quality":0})",
         ok(with([](auto& c) { c.quality = 0; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","quality":255})",
         ok(with([](auto& c) { c.quality = 255; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","quality":-1})",
         error("invalid value: integer `-1`, expected u8")},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","quality":80.0})",
         error("invalid type: floating point `80.0`, expected u8")},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","quality":"80"})",
         error("invalid type: string \"80\", expected u8")},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","quality":null})",
         ok(start("show", "h264"))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","fps":30})",
         ok(with([](auto& c) { c.fps = 30.0; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","fps":0})",
         ok(with([](auto& c) { c.fps = 0.0; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","fps":-25})",
         ok(with([](auto& c) { c.fps = -25.0; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","fps":"60"})",
         error("invalid type: string \"60\", expected f64")},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","audio_enabled":"true"})",
         error("invalid type: string \"true\", expected a boolean")},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","audio_enabled":1})",
         error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":" H265 "})", ok(start("show", " H265 "))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"PRORES_4444"})",
         ok(start("show", "PRORES_4444"))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"vp9"})", ok(start("show", "vp9"))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","bus":"PVW"})",
         ok(with([](auto& c) { c.bus = "PVW"; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","bus":"preview"})",
         ok(with([](auto& c) { c.bus = "preview"; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","screen_id":"  "})",
         ok(with([](auto& c) { c.screen_id = "  "; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","screen_id":null,"output_name":"My Show (Final).mov"})",
         ok(with([](auto& c) { c.output_name = "My Show (Final).mov"; }))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","screen_id":5})",
         error("invalid type: integer `5`, expected a string")},
        {R"({"cmd":"timeline.render.start","timeline_id":"Show.OVTL","codec":"h264"})", ok(start("Show.OVTL", "h264"))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","width":1920})", ok(start("show", "h264"))},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","bus":null,"bus":"pgm"})",
         error("duplicate field `bus`")},
        {R"({"cmd":"timeline.render.start","timeline_id":null,"codec":"h264"})",
         error("invalid type: null, expected a string")},
        {R"({"cmd":"timeline.render.start"})", error("missing field `timeline_id`")},
        {R"({"cmd":"timeline.render.start","timeline_id":"show","codec":"h264","message_id":1.5})",
         error("invalid type: floating point `1.5`, expected u32")},
        {R"(["timeline.render.start","show","h264",null,null,null,null,null,null,null])", ok(start("show", "h264"))},
        {R"(["timeline.render.start","show","h264",null,null,null,null,null,null])",
         error("invalid length 8, expected struct variant IpcCommand::TimelineRenderStart with 9 elements")},
        {R"({"cmd":"timeline.render.status","job_id":"timeline_render_1"})",
         ok(ipc::TimelineRenderStatus{.job_id = "timeline_render_1"})},
        {R"({"cmd":"timeline.render.status","job_id":""})", ok(ipc::TimelineRenderStatus{.job_id = ""})},
        {R"({"cmd":"timeline.render.status"})", error("missing field `job_id`")},
        {R"({"cmd":"timeline.render.cancel"})", error("missing field `job_id`")},
        {R"({"cmd":"timeline.render.cancel","job_id":7})", error("invalid type: integer `7`, expected a string")},
        {R"(["timeline.render.status","j",4294967295])",
         ok(ipc::TimelineRenderStatus{.job_id = "j", .message_id = 4294967295u})},
        {R"(["timeline.render.status","j",null,null])", error("invalid length 3, expected 2 elements in sequence")},
    };
    check_all(cases);
}

}  // namespace
