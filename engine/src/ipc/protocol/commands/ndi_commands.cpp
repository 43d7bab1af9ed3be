// Member tables of the ndi family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kNdiDiscover{"struct variant IpcCommand::NdiDiscover",
    {field<&NdiDiscover::timeout_ms>("timeout_ms", defaulted),
     field<&NdiDiscover::message_id>("message_id", optional)}};

const json::RecordDef kNdiAddLayer{"struct variant IpcCommand::NdiAddLayer",
    {field<&NdiAddLayer::layer_id>("layer_id"),
     field<&NdiAddLayer::source_name>("source_name"),
     field<&NdiAddLayer::message_id>("message_id", optional)}};

const json::RecordDef kNdiRemoveLayer{"struct variant IpcCommand::NdiRemoveLayer",
    {field<&NdiRemoveLayer::layer_id>("layer_id"),
     field<&NdiRemoveLayer::message_id>("message_id", optional)}};

const json::RecordDef kNdiListLayers{"struct variant IpcCommand::NdiListLayers",
    {field<&NdiListLayers::message_id>("message_id", optional)}};

const json::RecordDef kNdiGetLayerInfo{"struct variant IpcCommand::NdiGetLayerInfo",
    {field<&NdiGetLayerInfo::layer_id>("layer_id"),
     field<&NdiGetLayerInfo::message_id>("message_id", optional)}};

const json::RecordDef kNdiPtz{"struct variant IpcCommand::NdiPtz",
    {field<&NdiPtz::layer_id>("layer_id"),
     field<&NdiPtz::action>("action"),
     field<&NdiPtz::pan>("pan", optional),
     field<&NdiPtz::tilt>("tilt", optional),
     field<&NdiPtz::pan_speed>("pan_speed", optional),
     field<&NdiPtz::tilt_speed>("tilt_speed", optional),
     field<&NdiPtz::zoom>("zoom", optional),
     field<&NdiPtz::zoom_speed>("zoom_speed", optional),
     field<&NdiPtz::focus>("focus", optional),
     field<&NdiPtz::focus_speed>("focus_speed", optional),
     field<&NdiPtz::iris>("iris", optional),
     field<&NdiPtz::gain>("gain", optional),
     field<&NdiPtz::shutter_speed>("shutter_speed", optional),
     field<&NdiPtz::preset>("preset", optional),
     field<&NdiPtz::speed>("speed", optional),
     field<&NdiPtz::message_id>("message_id", optional)}};

}  // namespace

void add_ndi_kinds(KindTable& kinds) {
    put<132>(kinds, kNdiDiscover);
    put<133>(kinds, kNdiAddLayer);
    put<134>(kinds, kNdiRemoveLayer);
    put<135>(kinds, kNdiListLayers);
    put<136>(kinds, kNdiGetLayerInfo);
    put<137>(kinds, kNdiPtz);
}

}  // namespace ipc::detail
