// Member tables of the preset family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_preset_kinds(KindTable& kinds) {
    put_unit<81>(kinds);  // preset.save
    put_unit<82>(kinds);  // preset.load
    put_unit<83>(kinds);  // preset.list
    put_unit<84>(kinds);  // preset.delete
    put_unit<85>(kinds);  // preset.rename
}

}  // namespace ipc::detail
