// Member tables of the syphon family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::field;
using json::optional;

const json::RecordDef kSyphonDiscover{"struct variant IpcCommand::SyphonDiscover",
    {field<&SyphonDiscover::message_id>("message_id", optional)}};

const json::RecordDef kSyphonAddLayer{"struct variant IpcCommand::SyphonAddLayer",
    {field<&SyphonAddLayer::layer_id>("layer_id"),
     field<&SyphonAddLayer::server_uuid>("server_uuid"),
     field<&SyphonAddLayer::message_id>("message_id", optional)}};

const json::RecordDef kSyphonRemoveLayer{"struct variant IpcCommand::SyphonRemoveLayer",
    {field<&SyphonRemoveLayer::layer_id>("layer_id"),
     field<&SyphonRemoveLayer::message_id>("message_id", optional)}};

const json::RecordDef kSyphonListLayers{"struct variant IpcCommand::SyphonListLayers",
    {field<&SyphonListLayers::message_id>("message_id", optional)}};

const json::RecordDef kSyphonGetLayerInfo{"struct variant IpcCommand::SyphonGetLayerInfo",
    {field<&SyphonGetLayerInfo::layer_id>("layer_id"),
     field<&SyphonGetLayerInfo::message_id>("message_id", optional)}};

}  // namespace

void add_syphon_kinds(KindTable& kinds) {
    put<138>(kinds, kSyphonDiscover);
    put<139>(kinds, kSyphonAddLayer);
    put<140>(kinds, kSyphonRemoveLayer);
    put<141>(kinds, kSyphonListLayers);
    put<142>(kinds, kSyphonGetLayerInfo);
}

}  // namespace ipc::detail
