// Member tables of the text generator family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_text_generator_kinds(KindTable& kinds) {
    put_unit<71>(kinds);  // text_generator.play
    put_unit<72>(kinds);  // text_generator.stop
    put_unit<73>(kinds);  // text_generator.reset
    put_unit<74>(kinds);  // layer.timeline_play
    put_unit<75>(kinds);  // layer.timeline_stop
    put_unit<76>(kinds);  // layer.timeline_reset
}

}  // namespace ipc::detail
