// Member tables of the storage family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_storage_kinds(KindTable& kinds) {
    put_unit<77>(kinds);  // storage.list
    put_unit<78>(kinds);  // storage.upload
    put_unit<79>(kinds);  // storage.delete
    put_unit<80>(kinds);  // storage.get_path
}

}  // namespace ipc::detail
