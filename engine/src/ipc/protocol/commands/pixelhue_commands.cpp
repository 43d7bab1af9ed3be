// Member tables of the pixelhue family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_pixelhue_kinds(KindTable& kinds) {
    put_unit<109>(kinds);  // pixelhue.list_presets
    put_unit<110>(kinds);  // pixelhue.apply_preset
    put_unit<111>(kinds);  // pixelhue.take
    put_unit<112>(kinds);  // pixelhue.list_screens
    put_unit<113>(kinds);  // pixelhue.list_interfaces
    put_unit<114>(kinds);  // pixelhue.list_layers
    put_unit<115>(kinds);  // pixelhue.upsert_layer
    put_unit<116>(kinds);  // pixelhue.set_layer_window
    put_unit<117>(kinds);  // pixelhue.delete_layer
}

}  // namespace ipc::detail
