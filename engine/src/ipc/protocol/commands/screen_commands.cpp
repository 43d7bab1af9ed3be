// Member tables of the screen family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

namespace {

using json::field;
using json::optional;

const json::RecordDef kScreenRename{"struct variant IpcCommand::ScreenRename",
    {field<&ScreenRename::screen_id>("screen_id"),
     field<&ScreenRename::new_screen_id>("new_screen_id"),
     field<&ScreenRename::message_id>("message_id", optional)}};

}  // namespace

void add_screen_kinds(KindTable& kinds) {
    put_unit<93>(kinds);  // screen.create
    put<94>(kinds, kScreenRename);
    put_unit<95>(kinds);  // screen.delete
    put_unit<96>(kinds);  // screens.list
    put_unit<97>(kinds);  // bus.get
    put_unit<98>(kinds);  // bus.note_set
    put_unit<99>(kinds);  // viewport.set
    put_unit<100>(kinds);  // viewport.capture
}

}  // namespace ipc::detail
