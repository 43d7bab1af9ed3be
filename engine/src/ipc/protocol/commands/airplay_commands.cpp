// Member tables of the airplay family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_airplay_kinds(KindTable& kinds) {
    put_unit<121>(kinds);  // airplay.start
    put_unit<122>(kinds);  // airplay.stop
    put_unit<123>(kinds);  // airplay.start_shm
    put_unit<124>(kinds);  // airplay.stop_shm
    put_unit<125>(kinds);  // airplay.start_stdout
    put_unit<126>(kinds);  // airplay.stop_stdout
    put_unit<127>(kinds);  // airplay.start_native
    put_unit<128>(kinds);  // airplay.stop_native
    put_unit<129>(kinds);  // airplay.rename
    put_unit<130>(kinds);  // airplay.get_resolution
    put_unit<131>(kinds);  // airplay.list
}

}  // namespace ipc::detail
