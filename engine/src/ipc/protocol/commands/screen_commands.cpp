// Member tables of the screen family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

namespace {

using json::defaulted;
using json::field;
using json::optional;

// The "defaulted" optionals may lose their element in the positional form;
// "message_id" never may, being optional without a default.
const json::RecordDef kScreenCreate{"struct variant IpcCommand::ScreenCreate",
    {field<&ScreenCreate::screen_id>("screen_id", defaulted),
     field<&ScreenCreate::message_id>("message_id", optional)}};

const json::RecordDef kScreenRename{"struct variant IpcCommand::ScreenRename",
    {field<&ScreenRename::screen_id>("screen_id"),
     field<&ScreenRename::new_screen_id>("new_screen_id"),
     field<&ScreenRename::message_id>("message_id", optional)}};

const json::RecordDef kScreenDelete{"struct variant IpcCommand::ScreenDelete",
    {field<&ScreenDelete::screen_id>("screen_id"),
     field<&ScreenDelete::message_id>("message_id", optional)}};

const json::RecordDef kScreensList{"struct variant IpcCommand::ScreensList",
    {field<&ScreensList::message_id>("message_id", optional)}};

const json::RecordDef kBusGet{"struct variant IpcCommand::BusGet",
    {field<&BusGet::screen_id>("screen_id"),
     field<&BusGet::bus>("bus"),
     field<&BusGet::message_id>("message_id", optional)}};

const json::RecordDef kBusNoteSet{"struct variant IpcCommand::BusNoteSet",
    {field<&BusNoteSet::screen_id>("screen_id"),
     field<&BusNoteSet::bus>("bus"),
     field<&BusNoteSet::note>("note", defaulted),
     field<&BusNoteSet::message_id>("message_id", optional)}};

const json::RecordDef kViewportSet{"struct variant IpcCommand::ViewportSet",
    {field<&ViewportSet::screen_id>("screen_id"),
     field<&ViewportSet::bus>("bus"),
     field<&ViewportSet::ftb>("ftb", defaulted),
     field<&ViewportSet::freeze>("freeze", defaulted),
     field<&ViewportSet::message_id>("message_id", optional)}};

const json::RecordDef kViewportCapture{"struct variant IpcCommand::ViewportCapture",
    {field<&ViewportCapture::screen_id>("screen_id"),
     field<&ViewportCapture::bus>("bus"),
     field<&ViewportCapture::message_id>("message_id", optional)}};

}  // namespace

void add_screen_kinds(KindTable& kinds) {
    put<93>(kinds, kScreenCreate);
    put<94>(kinds, kScreenRename);
    put<95>(kinds, kScreenDelete);
    put<96>(kinds, kScreensList);
    put<97>(kinds, kBusGet);
    put<98>(kinds, kBusNoteSet);
    put<99>(kinds, kViewportSet);
    put<100>(kinds, kViewportCapture);
}

}  // namespace ipc::detail
