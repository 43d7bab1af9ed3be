// Member tables of the shader family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_shader_kinds(KindTable& kinds) {
    put_unit<57>(kinds);  // shader.load
    put_unit<58>(kinds);  // shader.unload
    put_unit<59>(kinds);  // shader.update_input
    put_unit<60>(kinds);  // shader.get_info
    put_unit<61>(kinds);  // touch.load
    put_unit<62>(kinds);  // touch.unload
    put_unit<63>(kinds);  // touch.update_input
    put_unit<64>(kinds);  // touch.get_info
    put_unit<65>(kinds);  // ovfx.scan
    put_unit<66>(kinds);  // ovfx.list
    put_unit<67>(kinds);  // ovfx.load
    put_unit<68>(kinds);  // ovfx.unload
    put_unit<69>(kinds);  // ovfx.action
    put_unit<70>(kinds);  // ovfx.params
}

}  // namespace ipc::detail
