// The generator family's commands hold no members yet: each waits for its own change
// and reads like a unit command until then.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_generator_kinds(KindTable& kinds) {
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
    put_unit<71>(kinds);  // text_generator.play
    put_unit<72>(kinds);  // text_generator.stop
    put_unit<73>(kinds);  // text_generator.reset
    put_unit<74>(kinds);  // layer.timeline_play
    put_unit<75>(kinds);  // layer.timeline_stop
    put_unit<76>(kinds);  // layer.timeline_reset
    put_unit<77>(kinds);  // storage.list
    put_unit<78>(kinds);  // storage.upload
    put_unit<79>(kinds);  // storage.delete
    put_unit<80>(kinds);  // storage.get_path
    put_unit<81>(kinds);  // preset.save
    put_unit<82>(kinds);  // preset.load
    put_unit<83>(kinds);  // preset.list
    put_unit<84>(kinds);  // preset.delete
    put_unit<85>(kinds);  // preset.rename
}

}  // namespace ipc::detail
