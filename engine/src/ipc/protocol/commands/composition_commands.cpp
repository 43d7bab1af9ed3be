// Member tables of the composition family of control commands.
#include "ipc/protocol/command_kinds.hpp"

#include "settings/settings_json.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

// Only the two settings commands declare "message_id"; the other three skip
// the key like any unknown one.
const json::RecordDef kSnapshotRequest{"struct variant IpcCommand::SnapshotRequest",
    {field<&SnapshotRequest::screen_id>("screen_id"),
     field<&SnapshotRequest::bus>("bus")}};

const json::RecordDef kCompositionGet{"struct variant IpcCommand::CompositionGet",
    {field<&CompositionGet::screen_id>("screen_id", defaulted)}};

const json::RecordDef kCompositionSet{"struct variant IpcCommand::CompositionSet",
    {field<&CompositionSet::screen_id>("screen_id", defaulted),
     field<&CompositionSet::width>("width"),
     field<&CompositionSet::height>("height"),
     field<&CompositionSet::target_fps>("target_fps", defaulted)}};

const json::RecordDef kSettingsGet{"struct variant IpcCommand::SettingsGet",
    {field<&SettingsGet::message_id>("message_id", optional)}};

const json::RecordDef kSettingsSave{"struct variant IpcCommand::SettingsSave",
    {field<&SettingsSave::settings>("settings"),
     field<&SettingsSave::message_id>("message_id", optional)}};

}  // namespace

void add_composition_kinds(KindTable& kinds) {
    put<118>(kinds, kSnapshotRequest);
    put<119>(kinds, kCompositionGet);
    put<120>(kinds, kCompositionSet);
    put<152>(kinds, kSettingsGet);
    put<153>(kinds, kSettingsSave);
}

}  // namespace ipc::detail
