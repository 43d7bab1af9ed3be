// Member tables of the display link family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_display_link_kinds(KindTable& kinds) {
    put_unit<143>(kinds);  // orvane_display.discover
    put_unit<144>(kinds);  // orvane_display.add_layer
    put_unit<145>(kinds);  // orvane_display.get_thumbnail
    put_unit<146>(kinds);  // orvane_display.remove_layer
    put_unit<147>(kinds);  // orvane_display.list_layers
    put_unit<148>(kinds);  // orvane_display.get_layer_info
    put_unit<149>(kinds);  // orvane_display.request_keyframe
    put_unit<150>(kinds);  // orvane_display.set_decode_bit_depth
    put_unit<151>(kinds);  // orvane_display.keyboard_action
}

}  // namespace ipc::detail
