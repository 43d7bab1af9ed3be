// Engine, output and layer-slot commands: what "layer.set" and the output
// commands take, and the messages for values they refuse.
#include <gtest/gtest.h>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

TEST(LayerSetCommand, OnlyTheSlotIndexIsRequired) {
    const Case cases[] = {
        {R"({"cmd":"layer.set","layer_id":3})", ok(ipc::LayerSet{.layer_id = 3})},
        {R"({"cmd":"layer.set","layer_id":16})", ok(ipc::LayerSet{.layer_id = 16})},
        {R"({"cmd":"layer.set","layer_id":-1})", error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"layer.set","layer_id":1,"opacity":1})", ok(ipc::LayerSet{.layer_id = 1, .opacity = 1.0f})},
        {R"({"cmd":"layer.set","layer_id":1,"opacity":null})", ok(ipc::LayerSet{.layer_id = 1})},
        {R"({"cmd":"layer.set","layer_id":1,"z":-5,"enabled":true})",
         ok(ipc::LayerSet{.layer_id = 1, .enabled = true, .z = -5})},
        {R"({"cmd":"layer.set","layer_id":1,"z":2147483648})", error("invalid value: integer `2147483648`, expected i32")},
        {R"({"cmd":"layer.set","layer_id":1,"enabled":"yes"})",
         error("invalid type: string \"yes\", expected a boolean")},
        {R"(["layer.set",3,true])",
         error("invalid length 2, expected struct variant IpcCommand::LayerSet with 6 elements")},
        {R"(["layer.set",3,null,null,null,null,null])", ok(ipc::LayerSet{.layer_id = 3})},
    };
    check_all(cases);
}

TEST(LayerSetCommand, TransformGivesOnlyTheMembersItHolds) {
    const ipc::TransformParams rotation_only{.rotation = 0.5f};
    const ipc::TransformParams pairs_only{.position = std::array<float, 2>{0.5f, -1.0f},
                                          .scale = std::array<float, 2>{1.0f, 2.0f}};
    const Case cases[] = {
        {R"({"cmd":"layer.set","layer_id":0,"transform":{"rotation":0.5}})",
         ok(ipc::LayerSet{.layer_id = 0, .transform = rotation_only})},
        {R"({"cmd":"layer.set","layer_id":0,"transform":[[0.5,-1],[1,2],null]})",
         ok(ipc::LayerSet{.layer_id = 0, .transform = pairs_only})},
        {R"({"cmd":"layer.set","layer_id":0,"transform":{}})",
         ok(ipc::LayerSet{.layer_id = 0, .transform = ipc::TransformParams{}})},
        {R"({"cmd":"layer.set","layer_id":0,"transform":5})",
         error("invalid type: integer `5`, expected struct TransformParams")},
        {R"({"cmd":"layer.set","layer_id":0,"transform":[null]})",
         error("invalid length 1, expected struct TransformParams with 3 elements")},
        {R"({"cmd":"layer.set","layer_id":0,"transform":[null,null,null,null]})",
         error("invalid length 4, expected 3 elements in sequence")},
        {R"({"cmd":"layer.set","layer_id":0,"transform":{"position":[1]}})",
         error("invalid length 1, expected an array of length 2")},
        {R"({"cmd":"layer.set","layer_id":0,"transform":{"scale":[1,1,1]}})",
         error("invalid length 3, expected 2 elements in sequence")},
        {R"({"cmd":"layer.set","layer_id":0,"transform":{"scale":{"x":1}}})",
         error("invalid type: map, expected an array of length 2")},
    };
    check_all(cases);
}

TEST(LayerSetCommand, SourceIsReadAsALayerSource) {
    compositor::LayerSource video;
    video.kind = compositor::source_kinds::Video{.video_id = "clip"};
    const Case cases[] = {
        {R"({"cmd":"layer.set","layer_id":2,"source":{"type":"video","video_id":"clip"}})",
         ok(ipc::LayerSet{.layer_id = 2, .source = video})},
        {R"({"cmd":"layer.set","layer_id":2,"source":[5,"clip"]})", ok(ipc::LayerSet{.layer_id = 2, .source = video})},
        {R"({"cmd":"layer.set","layer_id":2,"source":{"video_id":"clip"}})", error("missing field `type`")},
    };
    check_all(cases);
}

TEST(OutputCommands, MembersAndArrayLengths) {
    const Case cases[] = {
        {R"({"cmd":"output.create","output_id":"o","width":1920})", error("missing field `height`")},
        {R"({"cmd":"output.create","output_id":"o","width":1,"height":2,"fullscreen":true})",
         ok(ipc::OutputCreate{.output_id = "o", .width = 1, .height = 2, .fullscreen = true})},
        {R"({"cmd":"output.create","output_id":"o","width":1,"height":2,"display_index":1.0})",
         error("invalid type: floating point `1.0`, expected u32")},
        {R"(["output.create","o",1,2])",
         error("invalid length 3, expected struct variant IpcCommand::OutputCreate with 5 elements")},
        {R"(["output.create","o",1,2,false,0])",
         ok(ipc::OutputCreate{.output_id = "o", .width = 1, .height = 2, .fullscreen = false, .display_index = 0u})},
        {R"(["output.destroy","o"])", ok(ipc::OutputDestroy{.output_id = "o"})},
    };
    check_all(cases);
}

}  // namespace
