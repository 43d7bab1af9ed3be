// Member tables of the shader family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kShaderLoad{"struct variant IpcCommand::ShaderLoad",
    {field<&ShaderLoad::shader_id>("shader_id"),
     field<&ShaderLoad::path>("path")}};

const json::RecordDef kShaderUnload{"struct variant IpcCommand::ShaderUnload",
    {field<&ShaderUnload::shader_id>("shader_id")}};

// The instance may be left out even in the positional form, but only when
// nothing follows it.
const json::RecordDef kShaderUpdateInput{"struct variant IpcCommand::ShaderUpdateInput",
    {field<&ShaderUpdateInput::shader_id>("shader_id"),
     field<&ShaderUpdateInput::instance_id>("instance_id", defaulted),
     field<&ShaderUpdateInput::input_name>("input_name"),
     field<&ShaderUpdateInput::value>("value")}};

const json::RecordDef kShaderGetInfo{"struct variant IpcCommand::ShaderGetInfo",
    {field<&ShaderGetInfo::shader_id>("shader_id")}};

const json::RecordDef kTouchLoad{"struct variant IpcCommand::TouchLoad",
    {field<&TouchLoad::tox_id>("tox_id"),
     field<&TouchLoad::path>("path")}};

const json::RecordDef kTouchUnload{"struct variant IpcCommand::TouchUnload",
    {field<&TouchUnload::tox_id>("tox_id")}};

const json::RecordDef kTouchUpdateInput{"struct variant IpcCommand::TouchUpdateInput",
    {field<&TouchUpdateInput::tox_id>("tox_id"),
     field<&TouchUpdateInput::input_name>("input_name"),
     field<&TouchUpdateInput::value>("value")}};

const json::RecordDef kTouchGetInfo{"struct variant IpcCommand::TouchGetInfo",
    {field<&TouchGetInfo::tox_id>("tox_id")}};

const json::RecordDef kOvfxScan{"struct variant IpcCommand::OvfxScan",
    {field<&OvfxScan::message_id>("message_id", optional)}};

const json::RecordDef kOvfxList{"struct variant IpcCommand::OvfxList",
    {field<&OvfxList::message_id>("message_id", optional)}};

const json::RecordDef kOvfxLoad{"struct variant IpcCommand::OvfxLoad",
    {field<&OvfxLoad::plugin_id>("plugin_id"),
     field<&OvfxLoad::bundle_path>("bundle_path", defaulted),
     field<&OvfxLoad::message_id>("message_id", optional)}};

const json::RecordDef kOvfxUnload{"struct variant IpcCommand::OvfxUnload",
    {field<&OvfxUnload::plugin_id>("plugin_id"),
     field<&OvfxUnload::message_id>("message_id", optional)}};

const json::RecordDef kOvfxAction{"struct variant IpcCommand::OvfxAction",
    {field<&OvfxAction::plugin_id>("plugin_id"),
     field<&OvfxAction::bundle_path>("bundle_path", defaulted),
     field<&OvfxAction::action>("action"),
     field<&OvfxAction::payload>("payload", defaulted),
     field<&OvfxAction::message_id>("message_id", optional)}};

const json::RecordDef kOvfxParams{"struct variant IpcCommand::OvfxParams",
    {field<&OvfxParams::plugin_id>("plugin_id"),
     field<&OvfxParams::bundle_path>("bundle_path", defaulted),
     field<&OvfxParams::payload>("payload", defaulted),
     field<&OvfxParams::message_id>("message_id", optional)}};

}  // namespace

void add_shader_kinds(KindTable& kinds) {
    put<57>(kinds, kShaderLoad);
    put<58>(kinds, kShaderUnload);
    put<59>(kinds, kShaderUpdateInput);
    put<60>(kinds, kShaderGetInfo);
    put<61>(kinds, kTouchLoad);
    put<62>(kinds, kTouchUnload);
    put<63>(kinds, kTouchUpdateInput);
    put<64>(kinds, kTouchGetInfo);
    put<65>(kinds, kOvfxScan);
    put<66>(kinds, kOvfxList);
    put<67>(kinds, kOvfxLoad);
    put<68>(kinds, kOvfxUnload);
    put<69>(kinds, kOvfxAction);
    put<70>(kinds, kOvfxParams);
}

}  // namespace ipc::detail
