// The device family's commands: most hold no members yet, each waiting for
// its own change and reading like a unit command until then.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::field;
using json::optional;

const json::RecordDef kScreenRename{"struct variant IpcCommand::ScreenRename",
    {field<&ScreenRename::screen_id>("screen_id"),
     field<&ScreenRename::new_screen_id>("new_screen_id"),
     field<&ScreenRename::message_id>("message_id", optional)}};

}  // namespace

void add_device_kinds(KindTable& kinds) {
    put_unit<86>(kinds);  // capture.list_devices
    put_unit<87>(kinds);  // capture.start
    put_unit<88>(kinds);  // capture.stop
    put_unit<89>(kinds);  // desktop_capture.list_sources
    put_unit<90>(kinds);  // desktop_capture.start
    put_unit<91>(kinds);  // desktop_capture.stop
    put_unit<92>(kinds);  // desktop_capture.list_sessions
    put_unit<93>(kinds);  // screen.create
    put<94>(kinds, kScreenRename);
    put_unit<95>(kinds);  // screen.delete
    put_unit<96>(kinds);  // screens.list
    put_unit<97>(kinds);  // bus.get
    put_unit<98>(kinds);  // bus.note_set
    put_unit<99>(kinds);  // viewport.set
    put_unit<100>(kinds);  // viewport.capture
    put_unit<109>(kinds);  // pixelhue.list_presets
    put_unit<110>(kinds);  // pixelhue.apply_preset
    put_unit<111>(kinds);  // pixelhue.take
    put_unit<112>(kinds);  // pixelhue.list_screens
    put_unit<113>(kinds);  // pixelhue.list_interfaces
    put_unit<114>(kinds);  // pixelhue.list_layers
    put_unit<115>(kinds);  // pixelhue.upsert_layer
    put_unit<116>(kinds);  // pixelhue.set_layer_window
    put_unit<117>(kinds);  // pixelhue.delete_layer
    put_unit<118>(kinds);  // snapshot.request
    put_unit<119>(kinds);  // composition.get
    put_unit<120>(kinds);  // composition.set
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
    put_unit<132>(kinds);  // ndi.discover
    put_unit<133>(kinds);  // ndi.add_layer
    put_unit<134>(kinds);  // ndi.remove_layer
    put_unit<135>(kinds);  // ndi.list_layers
    put_unit<136>(kinds);  // ndi.get_layer_info
    put_unit<137>(kinds);  // ndi.ptz
    put_unit<138>(kinds);  // syphon.discover
    put_unit<139>(kinds);  // syphon.add_layer
    put_unit<140>(kinds);  // syphon.remove_layer
    put_unit<141>(kinds);  // syphon.list_layers
    put_unit<142>(kinds);  // syphon.get_layer_info
    put_unit<143>(kinds);  // orvane_display.discover
    put_unit<144>(kinds);  // orvane_display.add_layer
    put_unit<145>(kinds);  // orvane_display.get_thumbnail
    put_unit<146>(kinds);  // orvane_display.remove_layer
    put_unit<147>(kinds);  // orvane_display.list_layers
    put_unit<148>(kinds);  // orvane_display.get_layer_info
    put_unit<149>(kinds);  // orvane_display.request_keyframe
    put_unit<150>(kinds);  // orvane_display.set_decode_bit_depth
    put_unit<151>(kinds);  // orvane_display.keyboard_action
    put_unit<152>(kinds);  // settings.get
    put_unit<153>(kinds);  // settings.save
}

}  // namespace ipc::detail
