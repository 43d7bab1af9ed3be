// AirPlay receiver and PixelHue processor commands. Reading checks presence,
// JSON type and integer range only: empty names and hosts, unknown buses,
// ids and sizes of 0 reach the dispatcher, which refuses them itself; the
// removed receiver kinds are read in full so that the dispatcher can answer
// them with their native replacement.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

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

// ---- AirPlay ----------------------------------------------------------------------------

TEST(AirPlayCommands, EveryRecordReadsByNameAndByPosition) {
    const BothForms forms[] = {
        {R"({"cmd":"airplay.start","airplay_id":"a1","rtp_port":5000,"resolution":"1280x720@30","enable_h265":false})",
         R"(["airplay.start","a1",5000,"1280x720@30",false])",
         ipc::AirPlayStart{.airplay_id = "a1", .rtp_port = 5000, .resolution = "1280x720@30", .enable_h265 = false}},
        {R"({"cmd":"airplay.stop","airplay_id":"a1"})", R"(["airplay.stop","a1"])", ipc::AirPlayStop{.airplay_id = "a1"}},
        {R"({"cmd":"airplay.start_shm","airplay_id":"a1","shm_path":"/nonexistent/shm","audio_port":6000,)"
         R"("enable_h265":true})",
         R"(["airplay.start_shm","a1","/nonexistent/shm",6000,true])",
         ipc::AirPlayStartShm{
             .airplay_id = "a1", .shm_path = "/nonexistent/shm", .audio_port = 6000, .enable_h265 = true}},
        {R"({"cmd":"airplay.stop_shm","airplay_id":"a1"})", R"(["airplay.stop_shm","a1"])",
         ipc::AirPlayStopShm{.airplay_id = "a1"}},
        {R"({"cmd":"airplay.start_stdout","airplay_id":"a1","name":"Stage","resolution":"1920x1080@60",)"
         R"("base_port":7000,"enable_h265":true,"mac_address":"02:00:00:00:00:01","uxplay_path":"/nonexistent/uxplay"})",
         R"(["airplay.start_stdout","a1","Stage","1920x1080@60",7000,true,"02:00:00:00:00:01","/nonexistent/uxplay"])",
         ipc::AirPlayStartStdout{.airplay_id = "a1",
                                 .name = "Stage",
                                 .resolution = "1920x1080@60",
                                 .base_port = 7000,
                                 .enable_h265 = true,
                                 .mac_address = "02:00:00:00:00:01",
                                 .uxplay_path = "/nonexistent/uxplay"}},
        {R"({"cmd":"airplay.stop_stdout","airplay_id":"a1"})", R"(["airplay.stop_stdout","a1"])",
         ipc::AirPlayStopStdout{.airplay_id = "a1"}},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"Stage","resolution":"1920x1080@60",)"
         R"("base_port":7100,"enable_h265":false,"enable_hls":true,"mac_address":"02:00:00:00:00:02"})",
         R"(["airplay.start_native","a1","Stage","1920x1080@60",7100,false,true,"02:00:00:00:00:02"])",
         ipc::AirPlayStartNative{.airplay_id = "a1",
                                 .name = "Stage",
                                 .resolution = "1920x1080@60",
                                 .base_port = 7100,
                                 .enable_h265 = false,
                                 .enable_hls = true,
                                 .mac_address = "02:00:00:00:00:02"}},
        {R"({"cmd":"airplay.stop_native","airplay_id":"a1"})", R"(["airplay.stop_native","a1"])",
         ipc::AirPlayStopNative{.airplay_id = "a1"}},
        {R"({"cmd":"airplay.rename","airplay_id":"a1","name":"Left","message_id":3})",
         R"(["airplay.rename","a1","Left",3])", ipc::AirPlayRename{.airplay_id = "a1", .name = "Left", .message_id = 3u}},
        {R"({"cmd":"airplay.get_resolution","airplay_id":"a1","message_id":4})", R"(["airplay.get_resolution","a1",4])",
         ipc::AirPlayGetResolution{.airplay_id = "a1", .message_id = 4u}},
        {R"({"cmd":"airplay.list","message_id":5})", R"(["airplay.list",5])", ipc::AirPlayList{.message_id = 5u}},
    };
    for (const auto& f : forms) check_both(f);
}

TEST(AirPlayCommands, FaultyMembersAreNamed) {
    const Case cases[] = {
        {R"({"cmd":"airplay.start","rtp_port":5000})", error("missing field `airplay_id`")},
        {R"({"cmd":"airplay.start","airplay_id":"a1","rtp_port":5000,"enable_h265":1})",
         error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"airplay.stop","airplay_id":"a1","airplay_id":"a2"})", error("duplicate field `airplay_id`")},
        {R"({"cmd":"airplay.stop","airplay_id":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"airplay.start_shm","airplay_id":"a1","audio_port":6000})", error("missing field `shm_path`")},
        {R"({"cmd":"airplay.start_shm","airplay_id":"a1","shm_path":"/nonexistent/shm"})",
         error("missing field `audio_port`")},
        {R"({"cmd":"airplay.start_shm","airplay_id":"a1","shm_path":"/nonexistent/shm","audio_port":70000})",
         error("invalid value: integer `70000`, expected u16")},
        {R"({"cmd":"airplay.stop_shm"})", error("missing field `airplay_id`")},
        {R"({"cmd":"airplay.start_stdout","airplay_id":"a1"})", error("missing field `name`")},
        {R"({"cmd":"airplay.start_stdout","airplay_id":"a1","name":"n","uxplay_path":1})",
         error("invalid type: integer `1`, expected a string")},
        {R"({"cmd":"airplay.start_stdout","airplay_id":"a1","name":"n","mac_address":"x","mac_address":"y"})",
         error("duplicate field `mac_address`")},
        {R"({"cmd":"airplay.stop_stdout","airplay_id":5})", error("invalid type: integer `5`, expected a string")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1"})", error("missing field `name`")},
        {R"({"cmd":"airplay.start_native","name":"n"})", error("missing field `airplay_id`")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","enable_h265":true,"enable_h265":true})",
         error("duplicate field `enable_h265`")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","mac_address":2})",
         error("invalid type: integer `2`, expected a string")},
        {R"({"cmd":"airplay.stop_native"})", error("missing field `airplay_id`")},
        {R"({"cmd":"airplay.rename","airplay_id":"a1"})", error("missing field `name`")},
        {R"({"cmd":"airplay.rename","airplay_id":"a1","name":"x","name":"y"})", error("duplicate field `name`")},
        {R"({"cmd":"airplay.rename","airplay_id":"a1","name":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"airplay.get_resolution"})", error("missing field `airplay_id`")},
        {R"({"cmd":"airplay.get_resolution","airplay_id":{}})", error("invalid type: map, expected a string")},
        {R"({"cmd":"airplay.list","message_id":1,"message_id":1})", error("duplicate field `message_id`")},
    };
    check_all(cases);
}

TEST(AirPlayCommands, PositionalFormsCountEveryMember) {
    const Case cases[] = {
        {R"(["airplay.start","a1"])",
         error("invalid length 1, expected struct variant IpcCommand::AirPlayStart with 4 elements")},
        {R"(["airplay.start","a1",5000,null])",
         error("invalid length 3, expected struct variant IpcCommand::AirPlayStart with 4 elements")},
        {R"(["airplay.start","a1",5000,null,null])", ok(ipc::AirPlayStart{.airplay_id = "a1", .rtp_port = 5000})},
        {R"(["airplay.stop"])", error("invalid length 0, expected struct variant IpcCommand::AirPlayStop with 1 element")},
        {R"(["airplay.start_shm","a1","/nonexistent/shm",6000])",
         error("invalid length 3, expected struct variant IpcCommand::AirPlayStartShm with 4 elements")},
        {R"(["airplay.stop_shm","a1",null])", error("invalid length 2, expected 1 element in sequence")},
        {R"(["airplay.start_stdout","a1","n",null,null,null,null])",
         error("invalid length 6, expected struct variant IpcCommand::AirPlayStartStdout with 7 elements")},
        {R"(["airplay.stop_stdout"])",
         error("invalid length 0, expected struct variant IpcCommand::AirPlayStopStdout with 1 element")},
        {R"(["airplay.start_native","a1","n",null,null,null,null])",
         error("invalid length 6, expected struct variant IpcCommand::AirPlayStartNative with 7 elements")},
        {R"(["airplay.start_native","a1","n",null,null,null,null,null,null])",
         error("invalid length 8, expected 7 elements in sequence")},
        {R"(["airplay.rename","a1","n"])",
         error("invalid length 2, expected struct variant IpcCommand::AirPlayRename with 3 elements")},
        {R"(["airplay.get_resolution","a1"])",
         error("invalid length 1, expected struct variant IpcCommand::AirPlayGetResolution with 2 elements")},
    };
    check_all(cases);
}

// The edge cases that the AirPlay command family is known for, each with
// the text a client sends and what it gets.
TEST(AirPlayCommands, KnownEdgeCases) {
    const ipc::AirPlayStartNative bare{.airplay_id = "a1", .name = "n"};
    auto native = [&](auto change) {
        auto out = bare;
        change(out);
        return out;
    };
    const Case cases[] = {
        {R"({"cmd":"airplay.stop_native","airplay_id":"a1","x":{"y":1},"z":[null],"w":null})",
         ok(ipc::AirPlayStopNative{.airplay_id = "a1"})},
        {R"({"cmd":"airplay.stop_native","Airplay_ID":"a1"})", error("missing field `airplay_id`")},
        {R"({"cmd":"airplay.stop_native","0":"a1"})", error("missing field `airplay_id`")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","resolution":null})", ok(bare)},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n"})", ok(bare)},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","resolution":null,"resolution":"1920x1080@60"})",
         error("duplicate field `resolution`")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","base_port":65535})",
         ok(native([](auto& c) { c.base_port = 65535; }))},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","base_port":65536})",
         error("invalid value: integer `65536`, expected u16")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","base_port":-1})",
         error("invalid value: integer `-1`, expected u16")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","base_port":7000.0})",
         error("invalid type: floating point `7000.0`, expected u16")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","base_port":"7000"})",
         error("invalid type: string \"7000\", expected u16")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","enable_hls":"true"})",
         error("invalid type: string \"true\", expected a boolean")},
        {R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n","enable_hls":1})",
         error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"airplay.list","message_id":4294967295})", ok(ipc::AirPlayList{.message_id = 4294967295u})},
        {R"({"cmd":"airplay.stop_native","airplay_id":"a1","message_id":4294967296})",
         ok(ipc::AirPlayStopNative{.airplay_id = "a1"})},
        {R"(["airplay.list"])", error("invalid length 0, expected struct variant IpcCommand::AirPlayList with 1 element")},
        {R"(["airplay.list",null])", ok(ipc::AirPlayList{})},
        {R"(["airplay.start_native","a1","n",null,null,null,null,null])", ok(bare)},
        {R"(["airplay.stop_native","a1","a2"])", error("invalid length 2, expected 1 element in sequence")},
        {R"({"cmd":"airplay.start","airplay_id":"a1"})", error("missing field `rtp_port`")},
        {R"({"cmd":"airplay.start","airplay_id":"a1","rtp_port":5000})",
         ok(ipc::AirPlayStart{.airplay_id = "a1", .rtp_port = 5000})},
        {R"({"cmd":"airplay.rename","airplay_id":"a1","name":""})", ok(ipc::AirPlayRename{.airplay_id = "a1", .name = ""})},
    };
    check_all(cases);
}

TEST(AirPlayCommands, OnlyTheThreeAnsweringCommandsDeclareAMessageId) {
    for (const char* object : {
             R"({"cmd":"airplay.rename","airplay_id":"a1","name":"n"})",
             R"({"cmd":"airplay.get_resolution","airplay_id":"a1"})",
             R"({"cmd":"airplay.list"})",
         }) {
        message_id_cases::expect_declared(object);
    }
    for (const char* object : {
             R"({"cmd":"airplay.start","airplay_id":"a1","rtp_port":5000})",
             R"({"cmd":"airplay.stop","airplay_id":"a1"})",
             R"({"cmd":"airplay.start_shm","airplay_id":"a1","shm_path":"/nonexistent/shm","audio_port":6000})",
             R"({"cmd":"airplay.stop_shm","airplay_id":"a1"})",
             R"({"cmd":"airplay.start_stdout","airplay_id":"a1","name":"n"})",
             R"({"cmd":"airplay.stop_stdout","airplay_id":"a1"})",
             R"({"cmd":"airplay.start_native","airplay_id":"a1","name":"n"})",
             R"({"cmd":"airplay.stop_native","airplay_id":"a1"})",
         }) {
        message_id_cases::expect_skipped(object);
    }
}

// ---- PixelHue ---------------------------------------------------------------------------

const ipc::PixelhueUpsertLayer kLayer{.host = "127.0.0.1",
                                      .screen_id = 1,
                                      .serial = 2,
                                      .source_id = 3,
                                      .source_type = 4,
                                      .connector_type = 5,
                                      .x = 6,
                                      .y = 7,
                                      .width = 8,
                                      .height = 9};
constexpr const char* kLayerObject =
    R"({"cmd":"pixelhue.upsert_layer","host":"127.0.0.1","screen_id":1,"serial":2,"source_id":3,)"
    R"("source_type":4,"connector_type":5,"x":6,"y":7,"width":8,"height":9})";

// The upsert object above with one member added (or, given twice, repeated).
std::string layer_with(std::string_view member) {
    std::string out(kLayerObject);
    out.pop_back();
    out += ',';
    out += member;
    out += '}';
    return out;
}

template <class Change>
ipc::PixelhueUpsertLayer layer_changed(Change change) {
    auto out = kLayer;
    change(out);
    return out;
}

TEST(PixelhueCommands, EveryRecordReadsByNameAndByPosition) {
    const BothForms forms[] = {
        {R"({"cmd":"pixelhue.list_presets","host":"127.0.0.1","message_id":1})",
         R"(["pixelhue.list_presets","127.0.0.1",1])", ipc::PixelhueListPresets{.host = "127.0.0.1", .message_id = 1u}},
        {R"({"cmd":"pixelhue.apply_preset","host":"127.0.0.1","preset_guid":"g-1","preset_serial":12,)"
         R"("target_region":2,"message_id":2})",
         R"(["pixelhue.apply_preset","127.0.0.1","g-1",12,2,2])",
         ipc::PixelhueApplyPreset{
             .host = "127.0.0.1", .preset_guid = "g-1", .preset_serial = 12, .target_region = 2, .message_id = 2u}},
        {R"({"cmd":"pixelhue.take","host":"127.0.0.1","message_id":3})", R"(["pixelhue.take","127.0.0.1",3])",
         ipc::PixelhueTake{.host = "127.0.0.1", .message_id = 3u}},
        {R"({"cmd":"pixelhue.list_screens","host":"127.0.0.1","message_id":4})",
         R"(["pixelhue.list_screens","127.0.0.1",4])", ipc::PixelhueListScreens{.host = "127.0.0.1", .message_id = 4u}},
        {R"({"cmd":"pixelhue.list_interfaces","host":"127.0.0.1","message_id":5})",
         R"(["pixelhue.list_interfaces","127.0.0.1",5])",
         ipc::PixelhueListInterfaces{.host = "127.0.0.1", .message_id = 5u}},
        {R"({"cmd":"pixelhue.list_layers","host":"127.0.0.1","message_id":6})",
         R"(["pixelhue.list_layers","127.0.0.1",6])", ipc::PixelhueListLayers{.host = "127.0.0.1", .message_id = 6u}},
        {R"({"cmd":"pixelhue.upsert_layer","host":"127.0.0.1","screen_id":9007199254740993,"bus":"pgm","serial":-2,)"
         R"("source_id":-3,"source_type":-4,"connector_type":0,"x":-1920,"y":-1080,"width":3840,"height":2160,)"
         R"("name":"Camera","message_id":7})",
         R"(["pixelhue.upsert_layer","127.0.0.1",9007199254740993,"pgm",-2,-3,-4,0,-1920,-1080,3840,2160,"Camera",7])",
         ipc::PixelhueUpsertLayer{.host = "127.0.0.1",
                                  .screen_id = 9007199254740993,
                                  .bus = "pgm",
                                  .serial = -2,
                                  .source_id = -3,
                                  .source_type = -4,
                                  .connector_type = 0,
                                  .x = -1920,
                                  .y = -1080,
                                  .width = 3840,
                                  .height = 2160,
                                  .name = "Camera",
                                  .message_id = 7u}},
        {R"({"cmd":"pixelhue.set_layer_window","host":"127.0.0.1","layer_id":44,"x":10,"y":-20,"width":640,)"
         R"("height":360,"message_id":8})",
         R"(["pixelhue.set_layer_window","127.0.0.1",44,10,-20,640,360,8])",
         ipc::PixelhueSetLayerWindow{
             .host = "127.0.0.1", .layer_id = 44, .x = 10, .y = -20, .width = 640, .height = 360, .message_id = 8u}},
        {R"({"cmd":"pixelhue.delete_layer","host":"127.0.0.1","layer_id":44,"message_id":9})",
         R"(["pixelhue.delete_layer","127.0.0.1",44,9])",
         ipc::PixelhueDeleteLayer{.host = "127.0.0.1", .layer_id = 44, .message_id = 9u}},
    };
    for (const auto& f : forms) check_both(f);
}

TEST(PixelhueCommands, FaultyMembersAreNamed) {
    const Case cases[] = {
        {R"({"cmd":"pixelhue.list_presets"})", error("missing field `host`")},
        {R"({"cmd":"pixelhue.list_screens","host":1})", error("invalid type: integer `1`, expected a string")},
        {R"({"cmd":"pixelhue.list_interfaces","host":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"pixelhue.list_layers","host":"a","host":"b"})", error("duplicate field `host`")},
        {R"({"cmd":"pixelhue.apply_preset","host":"h"})", error("missing field `preset_guid`")},
        {R"({"cmd":"pixelhue.apply_preset","host":"h","preset_guid":"g","preset_serial":-1})",
         error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"pixelhue.apply_preset","host":"h","preset_guid":"g","preset_serial":null})",
         error("invalid type: null, expected u32")},
        {R"({"cmd":"pixelhue.apply_preset","host":"h","preset_guid":"g","target_region":1,"target_region":2})",
         error("duplicate field `target_region`")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h"})", error("missing field `screen_id`")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":1,"serial":2,"source_id":3,"source_type":4,)"
         R"("connector_type":5,"x":6,"y":7,"width":8})",
         error("missing field `height`")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":1,"source_id":3,"x":6})", error("missing field `serial`")},
        {layer_with(R"("screen_id":1)"), error("duplicate field `screen_id`")},
        {layer_with(R"("bus":"pgm","bus":"pvw")"), error("duplicate field `bus`")},
        {layer_with(R"("name":null,"name":"x")"), error("duplicate field `name`")},
        {layer_with(R"("name":5)"), error("invalid type: integer `5`, expected a string")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":"1","serial":2,"source_id":3,"source_type":4,)"
         R"("connector_type":5,"x":6,"y":7,"width":8,"height":9})",
         error("invalid type: string \"1\", expected i64")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":9223372036854775808,"serial":2,"source_id":3,)"
         R"("source_type":4,"connector_type":5,"x":6,"y":7,"width":8,"height":9})",
         error("invalid value: integer `9223372036854775808`, expected i64")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":-9223372036854775808,"serial":2,"source_id":3,)"
         R"("source_type":4,"connector_type":5,"x":6,"y":7,"width":8,"height":9})",
         ok(ipc::PixelhueUpsertLayer{.host = "h",
                                     .screen_id = std::numeric_limits<std::int64_t>::min(),
                                     .serial = 2,
                                     .source_id = 3,
                                     .source_type = 4,
                                     .connector_type = 5,
                                     .x = 6,
                                     .y = 7,
                                     .width = 8,
                                     .height = 9})},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":1,"serial":2147483648,"source_id":3,)"
         R"("source_type":4,"connector_type":5,"x":6,"y":7,"width":8,"height":9})",
         error("invalid value: integer `2147483648`, expected i32")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":1,"serial":2,"source_id":3,"source_type":4,)"
         R"("connector_type":5,"x":-2147483649,"y":7,"width":8,"height":9})",
         error("invalid value: integer `-2147483649`, expected i32")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":1,"serial":2,"source_id":3,"source_type":4,)"
         R"("connector_type":5,"x":6,"y":7.5,"width":8,"height":9})",
         error("invalid type: floating point `7.5`, expected i32")},
        {R"({"cmd":"pixelhue.upsert_layer","host":"h","screen_id":1,"serial":2,"source_id":3,"source_type":4,)"
         R"("connector_type":5,"x":6,"y":7,"width":8,"height":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"pixelhue.set_layer_window","host":"h","layer_id":1,"x":0,"y":0,"width":1})",
         error("missing field `height`")},
        {R"({"cmd":"pixelhue.set_layer_window","host":"h","layer_id":1,"x":0,"x":0,"y":0,"width":1,"height":1})",
         error("duplicate field `x`")},
        {R"({"cmd":"pixelhue.set_layer_window","host":"h","layer_id":1.0,"x":0,"y":0,"width":1,"height":1})",
         error("invalid type: floating point `1.0`, expected i64")},
        {R"({"cmd":"pixelhue.delete_layer","host":"h"})", error("missing field `layer_id`")},
        {R"({"cmd":"pixelhue.delete_layer","host":"h","layer_id":1,"layer_id":1})", error("duplicate field `layer_id`")},
        {R"({"cmd":"pixelhue.delete_layer","host":"h","layer_id":"44"})",
         error("invalid type: string \"44\", expected i64")},
    };
    check_all(cases);
}

TEST(PixelhueCommands, PositionalFormsCountEveryMember) {
    const Case cases[] = {
        {R"(["pixelhue.list_presets"])",
         error("invalid length 0, expected struct variant IpcCommand::PixelhueListPresets with 2 elements")},
        {R"(["pixelhue.list_screens","h"])",
         error("invalid length 1, expected struct variant IpcCommand::PixelhueListScreens with 2 elements")},
        {R"(["pixelhue.list_interfaces","h"])",
         error("invalid length 1, expected struct variant IpcCommand::PixelhueListInterfaces with 2 elements")},
        {R"(["pixelhue.list_layers","h"])",
         error("invalid length 1, expected struct variant IpcCommand::PixelhueListLayers with 2 elements")},
        {R"(["pixelhue.list_layers","h",null,null])", error("invalid length 3, expected 2 elements in sequence")},
        // The name's default is taken, then the message id is missing.
        {R"(["pixelhue.upsert_layer","h",1,"pvw",2,3,4,5,6,7,8,9])",
         error("invalid length 12, expected struct variant IpcCommand::PixelhueUpsertLayer with 13 elements")},
        // The bus's default is taken, then the serial is missing.
        {R"(["pixelhue.upsert_layer","h",1])",
         error("invalid length 3, expected struct variant IpcCommand::PixelhueUpsertLayer with 13 elements")},
        {R"(["pixelhue.upsert_layer","h",1,"pvw",2,3,4,5,6,7,8,9,null,null])",
         ok(layer_changed([](auto& l) { l.host = "h"; }))},
        {R"(["pixelhue.set_layer_window","h",1,0,0,1])",
         error("invalid length 5, expected struct variant IpcCommand::PixelhueSetLayerWindow with 7 elements")},
        {R"(["pixelhue.delete_layer","h"])",
         error("invalid length 1, expected struct variant IpcCommand::PixelhueDeleteLayer with 3 elements")},
    };
    check_all(cases);
}

// The edge cases that the PixelHue command family is known for, each with
// the text a client sends and what it gets.
TEST(PixelhueCommands, KnownEdgeCases) {
    const Case cases[] = {
        {R"({"cmd":"pixelhue.list_presets","host":"127.0.0.1"})", ok(ipc::PixelhueListPresets{.host = "127.0.0.1"})},
        {R"({"cmd":"pixelhue.take","host":"127.0.0.1","extra":{"a":[1]},"more":null})",
         ok(ipc::PixelhueTake{.host = "127.0.0.1"})},
        {R"({"cmd":"pixelhue.take","Host":"127.0.0.1"})", error("missing field `host`")},
        {R"({"cmd":"pixelhue.delete_layer","host":"h","0":"h","1":44})", error("missing field `layer_id`")},
        {kLayerObject, ok(kLayer)},
        {layer_with(R"("bus":null)"), error("invalid type: null, expected a string")},
        {layer_with(R"("name":null)"), ok(kLayer)},
        {R"({"cmd":"pixelhue.apply_preset","host":"h","preset_guid":"g"})",
         ok(ipc::PixelhueApplyPreset{.host = "h", .preset_guid = "g", .preset_serial = 0, .target_region = 4})},
        {R"({"cmd":"pixelhue.apply_preset","host":"h","preset_guid":"g","target_region":256})",
         error("invalid value: integer `256`, expected u8")},
        {R"({"cmd":"pixelhue.apply_preset","host":"h","preset_guid":"g","target_region":0})",
         ok(ipc::PixelhueApplyPreset{.host = "h", .preset_guid = "g", .target_region = 0})},
        {layer_with(R"("x":-5,"y":-6)"), error("duplicate field `x`")},
        {R"({"cmd":"pixelhue.set_layer_window","host":"h","layer_id":1,"x":-5,"y":-6,"width":0,"height":1})",
         ok(ipc::PixelhueSetLayerWindow{.host = "h", .layer_id = 1, .x = -5, .y = -6, .width = 0, .height = 1})},
        {R"({"cmd":"pixelhue.set_layer_window","host":"h","layer_id":1,"x":0,"y":0,"width":-1,"height":1})",
         error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"pixelhue.set_layer_window","host":"h","layer_id":1,"x":0,"y":0,"width":1,"height":-1})",
         error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"pixelhue.take","host":"h","message_id":null})", ok(ipc::PixelhueTake{.host = "h"})},
        {R"({"cmd":"pixelhue.take","host":"h","message_id":4294967295})",
         ok(ipc::PixelhueTake{.host = "h", .message_id = 4294967295u})},
        {R"({"cmd":"pixelhue.take","host":"h","message_id":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"pixelhue.take","host":"h","message_id":-1})", error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"pixelhue.take","host":"h","message_id":7.5})",
         error("invalid type: floating point `7.5`, expected u32")},
        {R"({"cmd":"pixelhue.list_screens","host":"a","host":"a"})", error("duplicate field `host`")},
        {R"(["pixelhue.take","h",null])", ok(ipc::PixelhueTake{.host = "h"})},
        {R"(["pixelhue.take","h"])",
         error("invalid length 1, expected struct variant IpcCommand::PixelhueTake with 2 elements")},
        {R"(["pixelhue.apply_preset","h","g"])",
         error("invalid length 4, expected struct variant IpcCommand::PixelhueApplyPreset with 5 elements")},
        {R"(["pixelhue.apply_preset","h","g",7,3,null])",
         ok(ipc::PixelhueApplyPreset{.host = "h", .preset_guid = "g", .preset_serial = 7, .target_region = 3})},
        {R"(["pixelhue.delete_layer","h",44,null])", ok(ipc::PixelhueDeleteLayer{.host = "h", .layer_id = 44})},
        {R"(["pixelhue.delete_layer","h",44,null,1])", error("invalid length 4, expected 3 elements in sequence")},
        {R"({"cmd":"pixelhue.list_layers","host":""})", ok(ipc::PixelhueListLayers{.host = ""})},
    };
    check_all(cases);
}

// The upsert's bus takes its default when absent, keeps any text it is
// given, and the layer's name is none whether absent or null.
TEST(PixelhueCommands, UpsertDefaultsApplyOnlyToAbsentMembers) {
    const Case cases[] = {
        {kLayerObject, ok(layer_changed([](auto& l) {
             l.bus = "pvw";
             l.name.reset();
         }))},
        {layer_with(R"("bus":" Program ")"), ok(layer_changed([](auto& l) { l.bus = " Program "; }))},
        {layer_with(R"("bus":"")"), ok(layer_changed([](auto& l) { l.bus = ""; }))},
        {layer_with(R"("name":"")"), ok(layer_changed([](auto& l) { l.name = ""; }))},
        {R"({"cmd":"pixelhue.upsert_layer","host":"127.0.0.1","screen_id":1,"serial":2,"source_id":3,)"
         R"("source_type":4,"connector_type":5,"x":6,"y":7,"width":0,"height":0})",
         ok(layer_changed([](auto& l) {
             l.width = 0;
             l.height = 0;
         }))},
    };
    check_all(cases);
}

TEST(PixelhueCommands, EveryRecordReadsItsMessageIdAsAnUnsigned32BitInteger) {
    for (const char* object : {
             R"({"cmd":"pixelhue.list_presets","host":"h"})",
             R"({"cmd":"pixelhue.apply_preset","host":"h","preset_guid":"g"})",
             R"({"cmd":"pixelhue.take","host":"h"})",
             R"({"cmd":"pixelhue.list_screens","host":"h"})",
             R"({"cmd":"pixelhue.list_interfaces","host":"h"})",
             R"({"cmd":"pixelhue.list_layers","host":"h"})",
             kLayerObject,
             R"({"cmd":"pixelhue.set_layer_window","host":"h","layer_id":1,"x":0,"y":0,"width":1,"height":1})",
             R"({"cmd":"pixelhue.delete_layer","host":"h","layer_id":1})",
         }) {
        message_id_cases::expect_declared(object);
    }
}

}  // namespace
