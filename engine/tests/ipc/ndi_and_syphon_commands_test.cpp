// NDI and Syphon source commands: ids and names are read as sent, the PTZ
// values unclamped and the action unchecked; every record ends with its
// reply number, so the array form needs every element.
#include <gtest/gtest.h>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

ipc::NdiPtz ptz(std::string action) { return ipc::NdiPtz{.layer_id = "cam", .action = std::move(action)}; }

TEST(NdiCommands, DiscoveryWaitPresenceAndNamesAsSent) {
    auto preset = [](std::int32_t number) {
        auto out = ptz("recall_preset");
        out.preset = number;
        return out;
    };
    auto pan = [](float value) {
        auto out = ptz("pan_tilt");
        out.pan = value;
        return out;
    };
    const Case cases[] = {
        {R"({"cmd":"ndi.discover"})", ok(ipc::NdiDiscover{.timeout_ms = 1000, .message_id = std::nullopt})},
        {R"({"cmd":"ndi.discover","timeout_ms":2000,"message_id":7})",
         ok(ipc::NdiDiscover{.timeout_ms = 2000, .message_id = 7u})},
        // The wait's default is for an absent member only.
        {R"({"cmd":"ndi.discover","timeout_ms":null})", error("invalid type: null, expected u32")},
        {R"({"cmd":"ndi.discover","timeout_ms":1000.0})", error("invalid type: floating point `1000.0`, expected u32")},
        {R"({"cmd":"ndi.discover","timeout_ms":-1})", error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"ndi.list_layers","message_id":null})", ok(ipc::NdiListLayers{})},
        {R"({"cmd":"ndi.list_layers"})", ok(ipc::NdiListLayers{})},
        {R"({"cmd":"ndi.list_layers","message_id":"7"})", error("invalid type: string \"7\", expected u32")},
        // Keys that name no member are skipped whatever they hold; names match letter case too.
        {R"({"cmd":"ndi.get_layer_info","layer_id":"cam","extra":5,"list":[1,[2]],"nested":{"layer_id":3}})",
         ok(ipc::NdiGetLayerInfo{.layer_id = "cam"})},
        {R"({"cmd":"ndi.get_layer_info","Layer_id":"cam"})", error("missing field `layer_id`")},
        {R"j({"cmd":"ndi.add_layer","layer_id":"cam","source_name":"HOST (Camera 1)","layer_id":"cam"})j",
         error("duplicate field `layer_id`")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"stop"})", ok(ptz("stop"))},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"pan_tilt","pan":1})", ok(pan(1.0f))},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"recall_preset","preset":2.5})",
         error("invalid type: floating point `2.5`, expected i32")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"recall_preset","preset":200})", ok(preset(200))},
        // The action is read as sent and judged only when it runs.
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"  ZOOM_Speed "})", ok(ptz("  ZOOM_Speed "))},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"barrel_roll"})", ok(ptz("barrel_roll"))},
        {R"(["ndi.get_layer_info","cam",null])", ok(ipc::NdiGetLayerInfo{.layer_id = "cam"})},
        {R"(["ndi.get_layer_info","cam"])",
         error("invalid length 1, expected struct variant IpcCommand::NdiGetLayerInfo with 2 elements")},
        // The wait takes its default, then the reply number's element is missing.
        {R"(["ndi.discover"])", error("invalid length 1, expected struct variant IpcCommand::NdiDiscover with 2 elements")},
    };
    check_all(cases);
}

TEST(NdiCommands, EveryRecordInBothFormsAndItsRefusals) {
    const ipc::NdiPtz full{.layer_id = "cam",
                           .action = "manual_exposure",
                           .pan = -1.0f,
                           .tilt = 0.25f,
                           .pan_speed = 0.5f,
                           .tilt_speed = -0.5f,
                           .zoom = 0.75f,
                           .zoom_speed = 1.0f,
                           .focus = 0.0f,
                           .focus_speed = -1.0f,
                           .iris = 0.5f,
                           .gain = 0.125f,
                           .shutter_speed = 2.0f,
                           .preset = -3,
                           .speed = 1.5f,
                           .message_id = 9u};
    auto ptz_preset = [](std::int32_t number) {
        auto out = ptz("store_preset");
        out.preset = number;
        return out;
    };
    const Case cases[] = {
        // ndi.discover
        {R"(["ndi.discover",0,3])", ok(ipc::NdiDiscover{.timeout_ms = 0, .message_id = 3u})},
        {R"(["ndi.discover",4294967295,null])", ok(ipc::NdiDiscover{.timeout_ms = 4294967295u})},
        {R"(["ndi.discover",0,3,4])", error("invalid length 3, expected 2 elements in sequence")},
        {R"({"cmd":"ndi.discover","timeout_ms":1,"timeout_ms":1})", error("duplicate field `timeout_ms`")},
        {R"({"cmd":"ndi.discover","timeout_ms":4294967296})", error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"ndi.discover","timeout_ms":"1000"})", error("invalid type: string \"1000\", expected u32")},

        // ndi.add_layer
        {R"j({"cmd":"ndi.add_layer","source_name":"HOST (Camera 1)","layer_id":"","message_id":1})j",
         ok(ipc::NdiAddLayer{.layer_id = "", .source_name = "HOST (Camera 1)", .message_id = 1u})},
        {R"j(["ndi.add_layer","cam","HOST (Camera 1)",null])j",
         ok(ipc::NdiAddLayer{.layer_id = "cam", .source_name = "HOST (Camera 1)"})},
        {R"j(["ndi.add_layer","cam","HOST (Camera 1)"])j",
         error("invalid length 2, expected struct variant IpcCommand::NdiAddLayer with 3 elements")},
        {R"({"cmd":"ndi.add_layer","layer_id":"cam"})", error("missing field `source_name`")},
        {R"({"cmd":"ndi.add_layer","source_name":"s"})", error("missing field `layer_id`")},
        {R"({"cmd":"ndi.add_layer","layer_id":"cam","source_name":null})", error("invalid type: null, expected a string")},

        // ndi.remove_layer
        {R"({"cmd":"ndi.remove_layer","layer_id":"cam"})", ok(ipc::NdiRemoveLayer{.layer_id = "cam"})},
        {R"(["ndi.remove_layer","cam",4])", ok(ipc::NdiRemoveLayer{.layer_id = "cam", .message_id = 4u})},
        {R"({"cmd":"ndi.remove_layer"})", error("missing field `layer_id`")},
        {R"({"cmd":"ndi.remove_layer","layer_id":"cam","message_id":null,"message_id":1})",
         error("duplicate field `message_id`")},
        {R"({"cmd":"ndi.remove_layer","layer_id":1})", error("invalid type: integer `1`, expected a string")},

        // ndi.list_layers
        {R"(["ndi.list_layers",6])", ok(ipc::NdiListLayers{.message_id = 6u})},
        {R"(["ndi.list_layers"])", error("invalid length 0, expected struct variant IpcCommand::NdiListLayers with 1 element")},
        {R"({"cmd":"ndi.list_layers","message_id":1,"message_id":2})", error("duplicate field `message_id`")},
        {R"({"cmd":"ndi.list_layers","message_id":-5})", error("invalid value: integer `-5`, expected u32")},

        // ndi.get_layer_info
        {R"({"cmd":"ndi.get_layer_info","layer_id":"cam","message_id":4294967295})",
         ok(ipc::NdiGetLayerInfo{.layer_id = "cam", .message_id = 4294967295u})},
        {R"({"cmd":"ndi.get_layer_info","layer_id":"cam","layer_id":"other"})", error("duplicate field `layer_id`")},
        {R"({"cmd":"ndi.get_layer_info","layer_id":true})", error("invalid type: boolean `true`, expected a string")},
        {R"({"cmd":"ndi.get_layer_info","layer_id":"cam","message_id":1e2})",
         error("invalid type: floating point `100.0`, expected u32")},

        // ndi.ptz: every member, in any order and by position
        {R"({"cmd":"ndi.ptz","message_id":9,"speed":1.5,"preset":-3,"shutter_speed":2,"gain":0.125,"iris":0.5,"focus_speed":-1,"focus":0,"zoom_speed":1,"zoom":0.75,"tilt_speed":-0.5,"pan_speed":0.5,"tilt":0.25,"pan":-1,"action":"manual_exposure","layer_id":"cam"})",
         ok(full)},
        {R"(["ndi.ptz","cam","manual_exposure",-1,0.25,0.5,-0.5,0.75,1,0,-1,0.5,0.125,2,-3,1.5,9])", ok(full)},
        {R"(["ndi.ptz","cam","stop",null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
         ok(ptz("stop"))},
        {R"(["ndi.ptz","cam","stop"])", error("invalid length 2, expected struct variant IpcCommand::NdiPtz with 16 elements")},
        {R"(["ndi.ptz","cam","stop",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
         error("invalid length 17, expected 16 elements in sequence")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam"})", error("missing field `action`")},
        {R"({"cmd":"ndi.ptz","action":"stop"})", error("missing field `layer_id`")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"zoom","zoom":null,"zoom":0.5})", error("duplicate field `zoom`")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"pan_tilt","pan":"0.5"})",
         error("invalid type: string \"0.5\", expected f32")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"stop","speed":true})",
         error("invalid type: boolean `true`, expected f32")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":7})", error("invalid type: integer `7`, expected a string")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"store_preset","preset":2147483647})",
         ok(ptz_preset(2147483647))},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"store_preset","preset":-2147483648})",
         ok(ptz_preset(-2147483647 - 1))},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"store_preset","preset":2147483648})",
         error("invalid value: integer `2147483648`, expected i32")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"store_preset","preset":-2147483649})",
         error("invalid value: integer `-2147483649`, expected i32")},
        {R"({"cmd":"ndi.ptz","layer_id":"cam","action":"store_preset","preset":"1"})",
         error("invalid type: string \"1\", expected i32")},
    };
    check_all(cases);
}

TEST(SyphonCommands, ServersAndLayersAsSent) {
    const Case cases[] = {
        {R"({"cmd":"syphon.discover"})", ok(ipc::SyphonDiscover{})},
        // No wait member here: the key is skipped like any unknown one.
        {R"({"cmd":"syphon.discover","timeout_ms":2000})", ok(ipc::SyphonDiscover{})},
        {R"({"cmd":"syphon.add_layer","layer_id":"sy","server_uuid":"uuid-1"})",
         ok(ipc::SyphonAddLayer{.layer_id = "sy", .server_uuid = "uuid-1"})},
        {R"({"cmd":"syphon.add_layer","layer_id":"sy"})", error("missing field `server_uuid`")},
        {R"({"cmd":"syphon.add_layer","layer_id":"sy","Server_UUID":"uuid-1"})", error("missing field `server_uuid`")},
        {R"({"cmd":"syphon.add_layer","layer_id":"sy","uuid_server":"uuid-1"})", error("missing field `server_uuid`")},
        {R"({"cmd":"syphon.remove_layer","layer_id":5})", error("invalid type: integer `5`, expected a string")},
        {R"({"cmd":"syphon.remove_layer","layer_id":"sy","message_id":null})", ok(ipc::SyphonRemoveLayer{.layer_id = "sy"})},
        {R"({"cmd":"syphon.get_layer_info","layer_id":"sy","layer_id":"sy"})", error("duplicate field `layer_id`")},
        {R"(["syphon.list_layers",12])", ok(ipc::SyphonListLayers{.message_id = 12u})},
        {R"(["syphon.list_layers"])",
         error("invalid length 0, expected struct variant IpcCommand::SyphonListLayers with 1 element")},
        {R"(["syphon.add_layer","sy","uuid-1"])",
         error("invalid length 2, expected struct variant IpcCommand::SyphonAddLayer with 3 elements")},
        {R"(["syphon.add_layer","sy","uuid-1",null])", ok(ipc::SyphonAddLayer{.layer_id = "sy", .server_uuid = "uuid-1"})},
    };
    check_all(cases);
}

TEST(SyphonCommands, EveryRecordInBothFormsAndItsRefusals) {
    const Case cases[] = {
        // syphon.discover
        {R"({"cmd":"syphon.discover","message_id":3})", ok(ipc::SyphonDiscover{.message_id = 3u})},
        {R"(["syphon.discover",null])", ok(ipc::SyphonDiscover{})},
        {R"(["syphon.discover"])", error("invalid length 0, expected struct variant IpcCommand::SyphonDiscover with 1 element")},
        {R"(["syphon.discover",1,2])", error("invalid length 2, expected 1 element in sequence")},
        {R"({"cmd":"syphon.discover","message_id":1,"message_id":1})", error("duplicate field `message_id`")},
        {R"({"cmd":"syphon.discover","message_id":"3"})", error("invalid type: string \"3\", expected u32")},

        // syphon.add_layer
        {R"({"cmd":"syphon.add_layer","message_id":2,"server_uuid":"","layer_id":""})",
         ok(ipc::SyphonAddLayer{.layer_id = "", .server_uuid = "", .message_id = 2u})},
        {R"(["syphon.add_layer","sy","uuid-1",2])",
         ok(ipc::SyphonAddLayer{.layer_id = "sy", .server_uuid = "uuid-1", .message_id = 2u})},
        {R"({"cmd":"syphon.add_layer","server_uuid":"uuid-1"})", error("missing field `layer_id`")},
        {R"({"cmd":"syphon.add_layer","layer_id":"sy","server_uuid":"a","server_uuid":"b"})",
         error("duplicate field `server_uuid`")},
        {R"({"cmd":"syphon.add_layer","layer_id":"sy","server_uuid":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"syphon.add_layer","layer_id":"sy","server_uuid":"u","message_id":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},

        // syphon.remove_layer
        {R"(["syphon.remove_layer","sy",null])", ok(ipc::SyphonRemoveLayer{.layer_id = "sy"})},
        {R"(["syphon.remove_layer","sy"])",
         error("invalid length 1, expected struct variant IpcCommand::SyphonRemoveLayer with 2 elements")},
        {R"({"cmd":"syphon.remove_layer","message_id":1})", error("missing field `layer_id`")},
        {R"({"cmd":"syphon.remove_layer","layer_id":"a","layer_id":"b"})", error("duplicate field `layer_id`")},
        {R"({"cmd":"syphon.remove_layer","layer_id":"sy","message_id":-1})",
         error("invalid value: integer `-1`, expected u32")},

        // syphon.list_layers
        {R"({"cmd":"syphon.list_layers","message_id":0})", ok(ipc::SyphonListLayers{.message_id = 0u})},
        {R"({"cmd":"syphon.list_layers","message_id":0,"message_id":0})", error("duplicate field `message_id`")},
        {R"({"cmd":"syphon.list_layers","message_id":[0]})", error("invalid type: sequence, expected u32")},

        // syphon.get_layer_info
        {R"({"cmd":"syphon.get_layer_info","layer_id":"sy","message_id":5})",
         ok(ipc::SyphonGetLayerInfo{.layer_id = "sy", .message_id = 5u})},
        {R"(["syphon.get_layer_info","sy",5])", ok(ipc::SyphonGetLayerInfo{.layer_id = "sy", .message_id = 5u})},
        {R"(["syphon.get_layer_info","sy",5,6])", error("invalid length 3, expected 2 elements in sequence")},
        {R"({"cmd":"syphon.get_layer_info"})", error("missing field `layer_id`")},
        {R"({"cmd":"syphon.get_layer_info","layer_id":{}})", error("invalid type: map, expected a string")},
    };
    check_all(cases);
}

}  // namespace
