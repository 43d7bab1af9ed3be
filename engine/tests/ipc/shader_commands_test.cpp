// Shader, TouchEngine and effect plug-in commands: input values and plug-in
// payloads pass the parse as sent, and only the plug-in commands carry a
// reply number of their own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

json::Value value(const char* text) { return json::Value(nlohmann::json::parse(text)); }

TEST(ShaderAndTouchCommands, MembersAreReadAsSent) {
    const ipc::ShaderUpdateInput shared{.shader_id = "s", .input_name = "gain", .value = value("0.5")};
    auto with_instance = [&](const char* instance_id) {
        auto out = shared;
        out.instance_id = instance_id;
        return out;
    };
    auto shader_value = [&](const char* text) {
        auto out = shared;
        out.value = value(text);
        return out;
    };
    const ipc::TouchUpdateInput touch{.tox_id = "t", .input_name = "Speed", .value = value("null")};
    const Case cases[] = {
        // Every record, object form and positional form.
        {R"({"cmd":"shader.load","shader_id":"s","path":"/nonexistent/a.fs"})",
         ok(ipc::ShaderLoad{.shader_id = "s", .path = "/nonexistent/a.fs"})},
        {R"(["shader.load","s","/nonexistent/a.fs"])", ok(ipc::ShaderLoad{.shader_id = "s", .path = "/nonexistent/a.fs"})},
        {R"({"cmd":"shader.unload","shader_id":"s"})", ok(ipc::ShaderUnload{.shader_id = "s"})},
        {R"(["shader.unload","s"])", ok(ipc::ShaderUnload{.shader_id = "s"})},
        {R"({"cmd":"shader.get_info","shader_id":"s"})", ok(ipc::ShaderGetInfo{.shader_id = "s"})},
        {R"(["shader.get_info","s"])", ok(ipc::ShaderGetInfo{.shader_id = "s"})},
        {R"({"cmd":"shader.update_input","shader_id":"s","instance_id":"i","input_name":"gain","value":0.5})",
         ok(with_instance("i"))},
        {R"(["shader.update_input","s","i","gain",0.5])", ok(with_instance("i"))},
        {R"(["shader.update_input","s",null,"gain",0.5])", ok(shared)},
        {R"({"cmd":"touch.load","tox_id":"t","path":"/nonexistent/a.tox"})",
         ok(ipc::TouchLoad{.tox_id = "t", .path = "/nonexistent/a.tox"})},
        {R"(["touch.load","t","/nonexistent/a.tox"])", ok(ipc::TouchLoad{.tox_id = "t", .path = "/nonexistent/a.tox"})},
        {R"({"cmd":"touch.unload","tox_id":"t"})", ok(ipc::TouchUnload{.tox_id = "t"})},
        {R"(["touch.unload","t"])", ok(ipc::TouchUnload{.tox_id = "t"})},
        {R"({"cmd":"touch.get_info","tox_id":"t"})", ok(ipc::TouchGetInfo{.tox_id = "t"})},
        {R"(["touch.get_info","t"])", ok(ipc::TouchGetInfo{.tox_id = "t"})},
        {R"({"cmd":"touch.update_input","tox_id":"t","input_name":"Speed","value":null})", ok(touch)},
        {R"(["touch.update_input","t","Speed",null])", ok(touch)},

        // The instance: absent and null are the same; empty or blank text is kept.
        {R"({"cmd":"shader.update_input","shader_id":"s","input_name":"gain","value":0.5})", ok(shared)},
        {R"({"cmd":"shader.update_input","shader_id":"s","instance_id":null,"input_name":"gain","value":0.5})",
         ok(shared)},
        {R"({"cmd":"shader.update_input","shader_id":"s","instance_id":"","input_name":"gain","value":0.5})",
         ok(with_instance(""))},
        {R"({"cmd":"shader.update_input","shader_id":"s","instance_id":"  ","input_name":"gain","value":0.5})",
         ok(with_instance("  "))},
        {R"({"cmd":"shader.update_input","shader_id":"s","instance_id":5,"input_name":"gain","value":0.5})",
         error("invalid type: integer `5`, expected a string")},

        // The value is any JSON, null included, but it must be there.
        {R"({"cmd":"shader.update_input","shader_id":"s","input_name":"gain","value":null})", ok(shader_value("null"))},
        {R"({"cmd":"shader.update_input","shader_id":"s","input_name":"gain","value":{"r":1}})",
         ok(shader_value(R"({"r":1})"))},
        {R"({"cmd":"shader.update_input","shader_id":"s","input_name":"gain","value":[[1,2],[3]]})",
         ok(shader_value("[[1,2],[3]]"))},
        {R"({"cmd":"shader.update_input","shader_id":"s","input_name":"gain","value":"media-1"})",
         ok(shader_value(R"("media-1")"))},
        {R"({"cmd":"shader.update_input","shader_id":"s","input_name":"gain","value":[1,0,0]})",
         ok(shader_value("[1,0,0]"))},
        {R"({"cmd":"shader.update_input","shader_id":"s","input_name":"gain"})", error("missing field `value`")},
        {R"({"cmd":"touch.update_input","tox_id":"t","input_name":"Speed"})", error("missing field `value`")},

        // A reply number is not theirs: any kind is skipped.
        {R"({"cmd":"shader.load","shader_id":"s","path":"/nonexistent/a.fs","message_id":"7"})",
         ok(ipc::ShaderLoad{.shader_id = "s", .path = "/nonexistent/a.fs"})},
        {R"({"cmd":"shader.unload","shader_id":"s","message_id":{"a":1}})", ok(ipc::ShaderUnload{.shader_id = "s"})},
        {R"({"cmd":"shader.update_input","shader_id":"s","input_name":"gain","value":0.5,"message_id":-1})",
         ok(shared)},
        {R"({"cmd":"shader.get_info","shader_id":"s","message_id":4294967296})", ok(ipc::ShaderGetInfo{.shader_id = "s"})},
        {R"({"cmd":"touch.load","tox_id":"t","path":"/nonexistent/a.tox","message_id":7})",
         ok(ipc::TouchLoad{.tox_id = "t", .path = "/nonexistent/a.tox"})},
        {R"({"cmd":"touch.unload","tox_id":"t","message_id":[1]})", ok(ipc::TouchUnload{.tox_id = "t"})},
        {R"({"cmd":"touch.update_input","tox_id":"t","input_name":"Speed","value":null,"message_id":1.5})",
         ok(touch)},
        {R"({"cmd":"touch.get_info","tox_id":"t","message_id":true})", ok(ipc::TouchGetInfo{.tox_id = "t"})},

        // Missing members are named in declaration order; repeats and wrong kinds fail.
        {R"({"cmd":"shader.update_input","value":1})", error("missing field `shader_id`")},
        {R"({"cmd":"shader.update_input","shader_id":"s","value":1})", error("missing field `input_name`")},
        {R"({"cmd":"shader.load","path":"/nonexistent/a.fs"})", error("missing field `shader_id`")},
        {R"({"cmd":"shader.load","shader_id":"s"})", error("missing field `path`")},
        {R"({"cmd":"touch.load"})", error("missing field `tox_id`")},
        {R"({"cmd":"touch.load","tox_id":"t"})", error("missing field `path`")},
        {R"({"cmd":"touch.update_input","tox_id":"t","value":1})", error("missing field `input_name`")},
        {R"({"cmd":"touch.get_info","toxId":"t"})", error("missing field `tox_id`")},
        {R"({"cmd":"shader.get_info","shader_id":"a","shader_id":"b"})", error("duplicate field `shader_id`")},
        {R"({"cmd":"touch.update_input","tox_id":"t","input_name":"a","value":1,"value":2})",
         error("duplicate field `value`")},
        {R"({"cmd":"shader.unload","shader_id":5})", error("invalid type: integer `5`, expected a string")},
        {R"({"cmd":"shader.load","shader_id":"s","path":true})", error("invalid type: boolean `true`, expected a string")},
        {R"({"cmd":"touch.unload","tox_id":["t"]})", error("invalid type: sequence, expected a string")},
        {R"({"cmd":"touch.load","tox_id":"t","path":{}})", error("invalid type: map, expected a string")},
        {R"({"cmd":"touch.update_input","tox_id":"t","input_name":null,"value":1})",
         error("invalid type: null, expected a string")},

        // Positions: the instance may be null but not skipped while more follows.
        {R"(["shader.update_input","s"])",
         error("invalid length 2, expected struct variant IpcCommand::ShaderUpdateInput with 4 elements")},
        {R"(["shader.update_input","s",null,"gain"])",
         error("invalid length 3, expected struct variant IpcCommand::ShaderUpdateInput with 4 elements")},
        {R"(["shader.update_input","s",null,"gain",0.5,null])", error("invalid length 5, expected 4 elements in sequence")},
        {R"(["shader.load","s"])", error("invalid length 1, expected struct variant IpcCommand::ShaderLoad with 2 elements")},
        {R"(["shader.get_info"])", error("invalid length 0, expected struct variant IpcCommand::ShaderGetInfo with 1 element")},
        {R"(["shader.unload","s",7])", error("invalid length 2, expected 1 element in sequence")},
        {R"(["touch.load","t","/nonexistent/a.tox",null])", error("invalid length 3, expected 2 elements in sequence")},
        {R"(["touch.update_input","t","Speed"])",
         error("invalid length 2, expected struct variant IpcCommand::TouchUpdateInput with 3 elements")},
        {R"(["touch.unload"])", error("invalid length 0, expected struct variant IpcCommand::TouchUnload with 1 element")},
    };
    check_all(cases);
}

TEST(EffectPluginCommands, MembersAndReplyNumbers) {
    const ipc::OvfxAction action{.plugin_id = "p", .action = "reset"};
    auto action_payload = [&](const char* text) {
        auto out = action;
        out.payload = value(text);
        return out;
    };
    const ipc::OvfxAction full_action{.plugin_id = "p",
                                      .bundle_path = "/nonexistent/p.ovfx",
                                      .action = "reset",
                                      .payload = value(R"({"layer_id":"L1"})"),
                                      .message_id = 4u};
    const ipc::OvfxParams full_params{.plugin_id = "p",
                                      .bundle_path = "/nonexistent/p.ovfx",
                                      .payload = value(R"({"layer_id":"L1"})"),
                                      .message_id = 5u};
    const Case cases[] = {
        // Every record, object form and positional form.
        {R"({"cmd":"ovfx.scan"})", ok(ipc::OvfxScan{})},
        {R"({"cmd":"ovfx.list"})", ok(ipc::OvfxList{})},
        {R"({"cmd":"ovfx.scan","message_id":3})", ok(ipc::OvfxScan{.message_id = 3u})},
        {R"(["ovfx.scan",null])", ok(ipc::OvfxScan{})},
        {R"(["ovfx.list",3])", ok(ipc::OvfxList{.message_id = 3u})},
        {R"({"cmd":"ovfx.load","plugin_id":"p","bundle_path":"/nonexistent/p.ovfx","message_id":1})",
         ok(ipc::OvfxLoad{.plugin_id = "p", .bundle_path = "/nonexistent/p.ovfx", .message_id = 1u})},
        {R"(["ovfx.load","p","/nonexistent/p.ovfx",1])",
         ok(ipc::OvfxLoad{.plugin_id = "p", .bundle_path = "/nonexistent/p.ovfx", .message_id = 1u})},
        {R"({"cmd":"ovfx.load","plugin_id":"p"})", ok(ipc::OvfxLoad{.plugin_id = "p"})},
        {R"(["ovfx.load","p",null,null])", ok(ipc::OvfxLoad{.plugin_id = "p"})},
        {R"({"cmd":"ovfx.unload","plugin_id":"p","message_id":2})", ok(ipc::OvfxUnload{.plugin_id = "p", .message_id = 2u})},
        {R"(["ovfx.unload","p",2])", ok(ipc::OvfxUnload{.plugin_id = "p", .message_id = 2u})},
        {R"({"cmd":"ovfx.unload","plugin_id":"p","bundle_path":"/nonexistent/p.ovfx"})",
         ok(ipc::OvfxUnload{.plugin_id = "p"})},
        {R"({"cmd":"ovfx.action","plugin_id":"p","bundle_path":"/nonexistent/p.ovfx","action":"reset","payload":{"layer_id":"L1"},"message_id":4})",
         ok(full_action)},
        {R"(["ovfx.action","p","/nonexistent/p.ovfx","reset",{"layer_id":"L1"},4])", ok(full_action)},
        {R"({"cmd":"ovfx.params","plugin_id":"p","bundle_path":"/nonexistent/p.ovfx","payload":{"layer_id":"L1"},"message_id":5})",
         ok(full_params)},
        {R"(["ovfx.params","p","/nonexistent/p.ovfx",{"layer_id":"L1"},5])", ok(full_params)},
        {R"({"cmd":"ovfx.params","plugin_id":"p"})", ok(ipc::OvfxParams{.plugin_id = "p"})},

        // The reply number: an unsigned 32-bit integer or null, nothing else.
        {R"({"cmd":"ovfx.scan","message_id":4294967295})", ok(ipc::OvfxScan{.message_id = 4294967295u})},
        {R"({"cmd":"ovfx.scan","message_id":0})", ok(ipc::OvfxScan{.message_id = 0u})},
        {R"({"cmd":"ovfx.list","message_id":null})", ok(ipc::OvfxList{})},
        {R"({"cmd":"ovfx.scan","message_id":4294967296})", error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"ovfx.list","message_id":-1})", error("invalid value: integer `-1`, expected u32")},
        {R"({"cmd":"ovfx.load","plugin_id":"p","message_id":"7"})", error("invalid type: string \"7\", expected u32")},
        {R"({"cmd":"ovfx.unload","plugin_id":"p","message_id":7.5})",
         error("invalid type: floating point `7.5`, expected u32")},
        {R"({"cmd":"ovfx.unload","plugin_id":"p","message_id":7.0})",
         error("invalid type: floating point `7.0`, expected u32")},
        {R"({"cmd":"ovfx.action","plugin_id":"p","action":"a","message_id":true})",
         error("invalid type: boolean `true`, expected u32")},
        {R"({"cmd":"ovfx.params","plugin_id":"p","message_id":[7]})", error("invalid type: sequence, expected u32")},
        {R"({"cmd":"ovfx.params","plugin_id":"p","message_id":{}})", error("invalid type: map, expected u32")},

        // The payload: null is none; any other JSON is kept as sent.
        {R"({"cmd":"ovfx.action","plugin_id":"p","action":"reset","payload":null})", ok(action)},
        {R"({"cmd":"ovfx.action","plugin_id":"p","action":"reset","payload":[1,"a"]})", ok(action_payload(R"([1,"a"])"))},
        {R"({"cmd":"ovfx.action","plugin_id":"p","action":"reset","payload":12})", ok(action_payload("12"))},
        {R"({"cmd":"ovfx.action","plugin_id":"p","action":"reset","payload":"x"})", ok(action_payload(R"("x")"))},
        {R"({"cmd":"ovfx.params","plugin_id":"p","payload":null})", ok(ipc::OvfxParams{.plugin_id = "p"})},

        // Blank texts parse; the plug-in management judges them.
        {R"({"cmd":"ovfx.action","plugin_id":"  ","bundle_path":"","action":" "})",
         ok(ipc::OvfxAction{.plugin_id = "  ", .bundle_path = "", .action = " "})},

        // Missing, repeated and wrong-typed members.
        {R"({"cmd":"ovfx.load"})", error("missing field `plugin_id`")},
        {R"({"cmd":"ovfx.unload","message_id":1})", error("missing field `plugin_id`")},
        {R"({"cmd":"ovfx.params","bundle_path":"/nonexistent/p.ovfx"})", error("missing field `plugin_id`")},
        {R"({"cmd":"ovfx.action"})", error("missing field `plugin_id`")},
        {R"({"cmd":"ovfx.action","plugin_id":"p"})", error("missing field `action`")},
        {R"({"cmd":"ovfx.load","plugin_id":"a","plugin_id":"b"})", error("duplicate field `plugin_id`")},
        {R"({"cmd":"ovfx.scan","message_id":null,"message_id":1})", error("duplicate field `message_id`")},
        {R"({"cmd":"ovfx.load","plugin_id":"p","bundle_path":1})", error("invalid type: integer `1`, expected a string")},
        {R"({"cmd":"ovfx.unload","plugin_id":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"ovfx.action","plugin_id":"p","action":false})",
         error("invalid type: boolean `false`, expected a string")},

        // Positions: every one up to the reply number must be there.
        {R"(["ovfx.scan"])", error("invalid length 0, expected struct variant IpcCommand::OvfxScan with 1 element")},
        {R"(["ovfx.list"])", error("invalid length 0, expected struct variant IpcCommand::OvfxList with 1 element")},
        {R"(["ovfx.scan",null,null])", error("invalid length 2, expected 1 element in sequence")},
        {R"(["ovfx.load","p"])", error("invalid length 2, expected struct variant IpcCommand::OvfxLoad with 3 elements")},
        {R"(["ovfx.unload","p"])", error("invalid length 1, expected struct variant IpcCommand::OvfxUnload with 2 elements")},
        {R"(["ovfx.action","p","/nonexistent/p.ovfx","reset"])",
         error("invalid length 4, expected struct variant IpcCommand::OvfxAction with 5 elements")},
        {R"(["ovfx.action","p"])", error("invalid length 2, expected struct variant IpcCommand::OvfxAction with 5 elements")},
        {R"(["ovfx.params","p"])", error("invalid length 3, expected struct variant IpcCommand::OvfxParams with 4 elements")},
        {R"(["ovfx.params","p",null,null,null,null])", error("invalid length 5, expected 4 elements in sequence")},
    };
    check_all(cases);
}

}  // namespace
