// Member tables of the syphon family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_syphon_kinds(KindTable& kinds) {
    put_unit<138>(kinds);  // syphon.discover
    put_unit<139>(kinds);  // syphon.add_layer
    put_unit<140>(kinds);  // syphon.remove_layer
    put_unit<141>(kinds);  // syphon.list_layers
    put_unit<142>(kinds);  // syphon.get_layer_info
}

}  // namespace ipc::detail
