// Display-link source commands: stream descriptions copied from discovery,
// layer ids, and the wishes of a thumbnail are checked for presence, JSON
// type and integer range only; what they mean is the dispatcher's.
#include <gtest/gtest.h>

#include "command_cases.hpp"
#include "message_id_cases.hpp"

namespace {

using command_cases::BothForms;
using command_cases::Case;
using command_cases::check_both;
using command_cases::check;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

TEST(DisplayLinkCommands, EveryRecordReadsByNameAndByPosition) {
    const BothForms forms[] = {
        {R"({"cmd":"orvane_display.discover","timeout_ms":250,"message_id":1})",
         R"(["orvane_display.discover",250,1])", ipc::OrvaneDisplayDiscover{.timeout_ms = 250, .message_id = 1u}},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"Stage","host":"127.0.0.1",)"
         R"("control_port":59090,"display":2,"codec":"hevc","transport":"udp","signaling":"tcp-json","version":"1",)"
         R"("message_id":2})",
         R"(["orvane_display.add_layer","dl","s1","Stage","127.0.0.1",59090,2,"hevc","udp","tcp-json","1",2])",
         ipc::OrvaneDisplayAddLayer{.layer_id = "dl",
                                    .stream_id = "s1",
                                    .name = "Stage",
                                    .host = "127.0.0.1",
                                    .control_port = 59090,
                                    .display = 2u,
                                    .codec = "hevc",
                                    .transport = "udp",
                                    .signaling = "tcp-json",
                                    .version = "1",
                                    .message_id = 2u}},
        {R"({"cmd":"orvane_display.get_thumbnail","stream_id":"s1","name":"Stage","host":"127.0.0.1",)"
         R"("control_port":59090,"display":0,"codec":"h264","transport":"udp","signaling":"tcp-json","version":"2",)"
         R"("max_width":320,"max_height":180,"quality":80,"message_id":3})",
         R"(["orvane_display.get_thumbnail","s1","Stage","127.0.0.1",59090,0,"h264","udp","tcp-json","2",320,180,80,3])",
         ipc::OrvaneDisplayGetThumbnail{.stream_id = "s1",
                                        .name = "Stage",
                                        .host = "127.0.0.1",
                                        .control_port = 59090,
                                        .display = 0u,
                                        .codec = "h264",
                                        .transport = "udp",
                                        .signaling = "tcp-json",
                                        .version = "2",
                                        .max_width = 320u,
                                        .max_height = 180u,
                                        .quality = 80,
                                        .message_id = 3u}},
        {R"({"cmd":"orvane_display.remove_layer","layer_id":"dl","message_id":4})",
         R"(["orvane_display.remove_layer","dl",4])", ipc::OrvaneDisplayRemoveLayer{.layer_id = "dl", .message_id = 4u}},
        {R"({"cmd":"orvane_display.list_layers","message_id":5})", R"(["orvane_display.list_layers",5])",
         ipc::OrvaneDisplayListLayers{.message_id = 5u}},
        {R"({"cmd":"orvane_display.get_layer_info","layer_id":"dl","message_id":6})",
         R"(["orvane_display.get_layer_info","dl",6])",
         ipc::OrvaneDisplayGetLayerInfo{.layer_id = "dl", .message_id = 6u}},
        {R"({"cmd":"orvane_display.request_keyframe","layer_id":"dl","message_id":7})",
         R"(["orvane_display.request_keyframe","dl",7])",
         ipc::OrvaneDisplayRequestKeyframe{.layer_id = "dl", .message_id = 7u}},
        {R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl","bit_depth":10,"message_id":8})",
         R"(["orvane_display.set_decode_bit_depth","dl",10,8])",
         ipc::OrvaneDisplaySetDecodeBitDepth{.layer_id = "dl", .bit_depth = 10, .message_id = 8u}},
        {R"({"cmd":"orvane_display.keyboard_action","layer_id":"dl","action":"next","message_id":9})",
         R"(["orvane_display.keyboard_action","dl","next",9])",
         ipc::OrvaneDisplayKeyboardAction{.layer_id = "dl", .action = "next", .message_id = 9u}},
    };
    for (const auto& f : forms) check_both(f);
}

// The smallest positional form of each record is one element short: the
// message names the missing position and the record with its member count.
TEST(DisplayLinkCommands, PositionalFormsNeedEveryElementUpToTheMessageId) {
    const Case cases[] = {
        {R"(["orvane_display.discover"])",
         error("invalid length 1, expected struct variant IpcCommand::OrvaneDisplayDiscover with 2 elements")},
        {R"(["orvane_display.add_layer","dl","s1","Stage","127.0.0.1",59090,null,null,null,null,null])",
         error("invalid length 10, expected struct variant IpcCommand::OrvaneDisplayAddLayer with 11 elements")},
        {R"(["orvane_display.get_thumbnail","s1","Stage","127.0.0.1",59090,null,null,null,null,null,null,null,null])",
         error("invalid length 12, expected struct variant IpcCommand::OrvaneDisplayGetThumbnail with 13 elements")},
        {R"(["orvane_display.remove_layer","dl"])",
         error("invalid length 1, expected struct variant IpcCommand::OrvaneDisplayRemoveLayer with 2 elements")},
        {R"(["orvane_display.get_layer_info"])",
         error("invalid length 0, expected struct variant IpcCommand::OrvaneDisplayGetLayerInfo with 2 elements")},
        {R"(["orvane_display.set_decode_bit_depth","dl",8])",
         error("invalid length 2, expected struct variant IpcCommand::OrvaneDisplaySetDecodeBitDepth with 3 elements")},
        {R"(["orvane_display.keyboard_action","dl","prev"])",
         error("invalid length 2, expected struct variant IpcCommand::OrvaneDisplayKeyboardAction with 3 elements")},
        {R"(["orvane_display.add_layer","dl","s1","Stage","127.0.0.1",59090,null,null,null,null,null,null])",
         ok(ipc::OrvaneDisplayAddLayer{.layer_id = "dl", .stream_id = "s1", .name = "Stage", .host = "127.0.0.1",
                                       .control_port = 59090})},
        {R"(["orvane_display.set_decode_bit_depth","dl",8,null,null])",
         error("invalid length 4, expected 3 elements in sequence")},
    };
    check_all(cases);
}

// Missing, repeated and wrong-typed members of each record, named by the
// member's own key.
TEST(DisplayLinkCommands, FaultyMembersAreNamed) {
    const Case cases[] = {
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","control_port":1})",
         error("missing field `host`")},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h","control_port":1,)"
         R"("codec":"a","codec":"b"})",
         error("duplicate field `codec`")},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h","control_port":1,)"
         R"("display":"2"})",
         error("invalid type: string \"2\", expected u32")},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":7,"name":"n","host":"h","control_port":1})",
         error("invalid type: integer `7`, expected a string")},
        {R"({"cmd":"orvane_display.get_thumbnail","stream_id":"s1","name":"n","host":"h"})",
         error("missing field `control_port`")},
        {R"({"cmd":"orvane_display.get_thumbnail","name":"n","host":"h","control_port":1})",
         error("missing field `stream_id`")},
        {R"({"cmd":"orvane_display.get_thumbnail","stream_id":"s1","name":"n","host":"h","control_port":1,)"
         R"("max_height":1,"max_height":2})",
         error("duplicate field `max_height`")},
        {R"({"cmd":"orvane_display.get_thumbnail","stream_id":"s1","name":"n","host":"h","control_port":1,)"
         R"("quality":256})",
         error("invalid value: integer `256`, expected u8")},
        {R"({"cmd":"orvane_display.get_thumbnail","stream_id":"s1","name":"n","host":"h","control_port":1,)"
         R"("version":2})",
         error("invalid type: integer `2`, expected a string")},
        {R"({"cmd":"orvane_display.discover","timeout_ms":1,"timeout_ms":2})", error("duplicate field `timeout_ms`")},
        {R"({"cmd":"orvane_display.discover","timeout_ms":-1})", error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"orvane_display.discover","timeout_ms":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"orvane_display.get_layer_info"})", error("missing field `layer_id`")},
        {R"({"cmd":"orvane_display.get_layer_info","layer_id":null})",
         error("invalid type: null, expected a string")},
        {R"({"cmd":"orvane_display.request_keyframe","layer_id":"a","layer_id":"b"})",
         error("duplicate field `layer_id`")},
        {R"({"cmd":"orvane_display.request_keyframe","layer_id":["dl"]})",
         error("invalid type: sequence, expected a string")},
        {R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl"})", error("missing field `bit_depth`")},
        {R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl","bit_depth":8,"bit_depth":10})",
         error("duplicate field `bit_depth`")},
        {R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl","bit_depth":-8})",
         error("invalid value: integer `-8`, expected u8")},
        {R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl","bit_depth":10.0})",
         error("invalid type: floating point `10.0`, expected u8")},
        {R"({"cmd":"orvane_display.keyboard_action","layer_id":"dl"})", error("missing field `action`")},
        {R"({"cmd":"orvane_display.keyboard_action","layer_id":"dl","action":"next","action":"prev"})",
         error("duplicate field `action`")},
        {R"({"cmd":"orvane_display.keyboard_action","layer_id":"dl","action":1})",
         error("invalid type: integer `1`, expected a string")},
        {R"({"cmd":"orvane_display.list_layers","message_id":1,"message_id":2})", error("duplicate field `message_id`")},
        // What a value means is decided when the command runs, not here.
        {R"({"cmd":"orvane_display.keyboard_action","layer_id":"","action":"sideways"})",
         ok(ipc::OrvaneDisplayKeyboardAction{.layer_id = "", .action = "sideways"})},
        {R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl","bit_depth":12})",
         ok(ipc::OrvaneDisplaySetDecodeBitDepth{.layer_id = "dl", .bit_depth = 12})},
    };
    check_all(cases);
}

// The edge cases that the display-link command family is known for, each
// with the text a client sends and what it gets.
TEST(DisplayLinkCommands, KnownEdgeCases) {
    const ipc::OrvaneDisplayAddLayer bare_layer{
        .layer_id = "dl", .stream_id = "s1", .name = "n", .host = "h", .control_port = 1};
    const ipc::OrvaneDisplayGetThumbnail bare_thumbnail{.stream_id = "s1", .name = "n", .host = "h", .control_port = 1};
    auto with_port = [&](std::uint16_t port) {
        auto out = bare_layer;
        out.control_port = port;
        return out;
    };
    auto thumbnail = [&](auto change) {
        auto out = bare_thumbnail;
        change(out);
        return out;
    };
    const Case cases[] = {
        {R"({"cmd":"orvane_display.discover"})", ok(ipc::OrvaneDisplayDiscover{.timeout_ms = 1000})},
        {R"({"cmd":"orvane_display.discover","timeout_ms":0})", ok(ipc::OrvaneDisplayDiscover{.timeout_ms = 0})},
        {R"({"cmd":"orvane_display.discover","timeout_ms":null})", error("invalid type: null, expected u32")},
        {R"({"cmd":"orvane_display.discover","timeout_ms":"1500"})",
         error("invalid type: string \"1500\", expected u32")},
        {R"({"cmd":"orvane_display.list_layers","extra":{"a":1}})", ok(ipc::OrvaneDisplayListLayers{})},
        {R"({"cmd":"orvane_display.list_layers","extra":[1,2]})", ok(ipc::OrvaneDisplayListLayers{})},
        {R"({"cmd":"orvane_display.list_layers","extra":null})", ok(ipc::OrvaneDisplayListLayers{})},
        {R"({"cmd":"orvane_display.remove_layer","Layer_ID":"dl"})", error("missing field `layer_id`")},
        {R"({"cmd":"orvane_display.remove_layer","0":"dl"})", error("missing field `layer_id`")},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h"})",
         error("missing field `control_port`")},
        {R"({"cmd":"orvane_display.add_layer","stream_id":"s1","name":"n","control_port":1})",
         error("missing field `layer_id`")},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h","control_port":1,)"
         R"("display":null})",
         ok(bare_layer)},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h",)"
         R"("control_port":65535})",
         ok(with_port(65535))},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h",)"
         R"("control_port":65536})",
         error("invalid value: integer `65536`, expected u16")},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h",)"
         R"("control_port":-1})",
         error("invalid value: integer `-1`, expected u16")},
        {R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h",)"
         R"("control_port":5000.0})",
         error("invalid type: floating point `5000.0`, expected u16")},
        {R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl","bit_depth":255})",
         ok(ipc::OrvaneDisplaySetDecodeBitDepth{.layer_id = "dl", .bit_depth = 255})},
        {R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl","bit_depth":256})",
         error("invalid value: integer `256`, expected u8")},
        {R"({"cmd":"orvane_display.get_thumbnail","stream_id":"s1","name":"n","host":"h","control_port":1,"quality":0})",
         ok(thumbnail([](auto& t) { t.quality = 0; }))},
        {R"({"cmd":"orvane_display.get_thumbnail","stream_id":"s1","name":"n","host":"h","control_port":1,)"
         R"("max_width":4294967295})",
         ok(thumbnail([](auto& t) { t.max_width = 4294967295u; }))},
        {R"({"cmd":"orvane_display.remove_layer","layer_id":"dl","layer_id":"dl"})",
         error("duplicate field `layer_id`")},
        {R"(["orvane_display.request_keyframe","dl",null])", ok(ipc::OrvaneDisplayRequestKeyframe{.layer_id = "dl"})},
        {R"(["orvane_display.request_keyframe","dl"])",
         error("invalid length 1, expected struct variant IpcCommand::OrvaneDisplayRequestKeyframe with 2 elements")},
        {R"(["orvane_display.list_layers"])",
         error("invalid length 0, expected struct variant IpcCommand::OrvaneDisplayListLayers with 1 element")},
        {R"(["orvane_display.list_layers",null])", ok(ipc::OrvaneDisplayListLayers{})},
        {R"(["orvane_display.list_layers",null,1])", error("invalid length 2, expected 1 element in sequence")},
        {R"(["orvane_display.discover",500])",
         error("invalid length 1, expected struct variant IpcCommand::OrvaneDisplayDiscover with 2 elements")},
        {R"(["orvane_display.discover",500,null])", ok(ipc::OrvaneDisplayDiscover{.timeout_ms = 500})},
    };
    check_all(cases);
}

TEST(DisplayLinkCommands, EveryRecordReadsItsMessageIdAsAnUnsigned32BitInteger) {
    for (const char* object : {
             R"({"cmd":"orvane_display.discover"})",
             R"({"cmd":"orvane_display.add_layer","layer_id":"dl","stream_id":"s1","name":"n","host":"h","control_port":1})",
             R"({"cmd":"orvane_display.get_thumbnail","stream_id":"s1","name":"n","host":"h","control_port":1})",
             R"({"cmd":"orvane_display.remove_layer","layer_id":"dl"})",
             R"({"cmd":"orvane_display.list_layers"})",
             R"({"cmd":"orvane_display.get_layer_info","layer_id":"dl"})",
             R"({"cmd":"orvane_display.request_keyframe","layer_id":"dl"})",
             R"({"cmd":"orvane_display.set_decode_bit_depth","layer_id":"dl","bit_depth":8})",
             R"({"cmd":"orvane_display.keyboard_action","layer_id":"dl","action":"prev"})",
         }) {
        message_id_cases::expect_declared(object);
    }
}

}  // namespace
