// Member tables of the preset family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kPresetSave{"struct variant IpcCommand::PresetSave",
    {field<&PresetSave::preset_id>("preset_id"),
     field<&PresetSave::name>("name"),
     field<&PresetSave::description>("description", optional),
     field<&PresetSave::screen_id>("screen_id"),
     field<&PresetSave::source_bus>("source_bus"),
     field<&PresetSave::message_id>("message_id", optional)}};

// A transition is the one member of the family with a default: an array that
// stops before it leaves it not given, while the reply number behind it still
// needs its position.
const json::RecordDef kPresetLoad{"struct variant IpcCommand::PresetLoad",
    {field<&PresetLoad::preset_id>("preset_id"),
     field<&PresetLoad::screen_id>("screen_id"),
     field<&PresetLoad::target_bus>("target_bus"),
     field<&PresetLoad::enable_transition>("enable_transition", defaulted),
     field<&PresetLoad::message_id>("message_id", optional)}};

const json::RecordDef kPresetList{"struct variant IpcCommand::PresetList",
    {field<&PresetList::message_id>("message_id", optional)}};

const json::RecordDef kPresetDelete{"struct variant IpcCommand::PresetDelete",
    {field<&PresetDelete::preset_id>("preset_id"),
     field<&PresetDelete::message_id>("message_id", optional)}};

const json::RecordDef kPresetRename{"struct variant IpcCommand::PresetRename",
    {field<&PresetRename::preset_id>("preset_id"),
     field<&PresetRename::new_name>("new_name"),
     field<&PresetRename::message_id>("message_id", optional)}};

}  // namespace

void add_preset_kinds(KindTable& kinds) {
    put<81>(kinds, kPresetSave);
    put<82>(kinds, kPresetLoad);
    put<83>(kinds, kPresetList);
    put<84>(kinds, kPresetDelete);
    put<85>(kinds, kPresetRename);
}

}  // namespace ipc::detail
