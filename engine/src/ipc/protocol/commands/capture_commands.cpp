// Member tables of the capture family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_capture_kinds(KindTable& kinds) {
    put_unit<86>(kinds);  // capture.list_devices
    put_unit<87>(kinds);  // capture.start
    put_unit<88>(kinds);  // capture.stop
    put_unit<89>(kinds);  // desktop_capture.list_sources
    put_unit<90>(kinds);  // desktop_capture.start
    put_unit<91>(kinds);  // desktop_capture.stop
    put_unit<92>(kinds);  // desktop_capture.list_sessions
}

}  // namespace ipc::detail
