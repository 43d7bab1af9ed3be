// Member tables of the ndi family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_ndi_kinds(KindTable& kinds) {
    put_unit<132>(kinds);  // ndi.discover
    put_unit<133>(kinds);  // ndi.add_layer
    put_unit<134>(kinds);  // ndi.remove_layer
    put_unit<135>(kinds);  // ndi.list_layers
    put_unit<136>(kinds);  // ndi.get_layer_info
    put_unit<137>(kinds);  // ndi.ptz
}

}  // namespace ipc::detail
