// Member tables of the display link family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kOrvaneDisplayDiscover{"struct variant IpcCommand::OrvaneDisplayDiscover",
    {field<&OrvaneDisplayDiscover::timeout_ms>("timeout_ms", defaulted),
     field<&OrvaneDisplayDiscover::message_id>("message_id", optional)}};

const json::RecordDef kOrvaneDisplayAddLayer{"struct variant IpcCommand::OrvaneDisplayAddLayer",
    {field<&OrvaneDisplayAddLayer::layer_id>("layer_id"),
     field<&OrvaneDisplayAddLayer::stream_id>("stream_id"),
     field<&OrvaneDisplayAddLayer::name>("name"),
     field<&OrvaneDisplayAddLayer::host>("host"),
     field<&OrvaneDisplayAddLayer::control_port>("control_port"),
     field<&OrvaneDisplayAddLayer::display>("display", optional),
     field<&OrvaneDisplayAddLayer::codec>("codec", optional),
     field<&OrvaneDisplayAddLayer::transport>("transport", optional),
     field<&OrvaneDisplayAddLayer::signaling>("signaling", optional),
     field<&OrvaneDisplayAddLayer::version>("version", optional),
     field<&OrvaneDisplayAddLayer::message_id>("message_id", optional)}};

const json::RecordDef kOrvaneDisplayGetThumbnail{"struct variant IpcCommand::OrvaneDisplayGetThumbnail",
    {field<&OrvaneDisplayGetThumbnail::stream_id>("stream_id"),
     field<&OrvaneDisplayGetThumbnail::name>("name"),
     field<&OrvaneDisplayGetThumbnail::host>("host"),
     field<&OrvaneDisplayGetThumbnail::control_port>("control_port"),
     field<&OrvaneDisplayGetThumbnail::display>("display", optional),
     field<&OrvaneDisplayGetThumbnail::codec>("codec", optional),
     field<&OrvaneDisplayGetThumbnail::transport>("transport", optional),
     field<&OrvaneDisplayGetThumbnail::signaling>("signaling", optional),
     field<&OrvaneDisplayGetThumbnail::version>("version", optional),
     field<&OrvaneDisplayGetThumbnail::max_width>("max_width", optional),
     field<&OrvaneDisplayGetThumbnail::max_height>("max_height", optional),
     field<&OrvaneDisplayGetThumbnail::quality>("quality", optional),
     field<&OrvaneDisplayGetThumbnail::message_id>("message_id", optional)}};

const json::RecordDef kOrvaneDisplayRemoveLayer{"struct variant IpcCommand::OrvaneDisplayRemoveLayer",
    {field<&OrvaneDisplayRemoveLayer::layer_id>("layer_id"),
     field<&OrvaneDisplayRemoveLayer::message_id>("message_id", optional)}};

const json::RecordDef kOrvaneDisplayListLayers{"struct variant IpcCommand::OrvaneDisplayListLayers",
    {field<&OrvaneDisplayListLayers::message_id>("message_id", optional)}};

const json::RecordDef kOrvaneDisplayGetLayerInfo{"struct variant IpcCommand::OrvaneDisplayGetLayerInfo",
    {field<&OrvaneDisplayGetLayerInfo::layer_id>("layer_id"),
     field<&OrvaneDisplayGetLayerInfo::message_id>("message_id", optional)}};

const json::RecordDef kOrvaneDisplayRequestKeyframe{"struct variant IpcCommand::OrvaneDisplayRequestKeyframe",
    {field<&OrvaneDisplayRequestKeyframe::layer_id>("layer_id"),
     field<&OrvaneDisplayRequestKeyframe::message_id>("message_id", optional)}};

const json::RecordDef kOrvaneDisplaySetDecodeBitDepth{"struct variant IpcCommand::OrvaneDisplaySetDecodeBitDepth",
    {field<&OrvaneDisplaySetDecodeBitDepth::layer_id>("layer_id"),
     field<&OrvaneDisplaySetDecodeBitDepth::bit_depth>("bit_depth"),
     field<&OrvaneDisplaySetDecodeBitDepth::message_id>("message_id", optional)}};

const json::RecordDef kOrvaneDisplayKeyboardAction{"struct variant IpcCommand::OrvaneDisplayKeyboardAction",
    {field<&OrvaneDisplayKeyboardAction::layer_id>("layer_id"),
     field<&OrvaneDisplayKeyboardAction::action>("action"),
     field<&OrvaneDisplayKeyboardAction::message_id>("message_id", optional)}};

}  // namespace

void add_display_link_kinds(KindTable& kinds) {
    put<143>(kinds, kOrvaneDisplayDiscover);
    put<144>(kinds, kOrvaneDisplayAddLayer);
    put<145>(kinds, kOrvaneDisplayGetThumbnail);
    put<146>(kinds, kOrvaneDisplayRemoveLayer);
    put<147>(kinds, kOrvaneDisplayListLayers);
    put<148>(kinds, kOrvaneDisplayGetLayerInfo);
    put<149>(kinds, kOrvaneDisplayRequestKeyframe);
    put<150>(kinds, kOrvaneDisplaySetDecodeBitDepth);
    put<151>(kinds, kOrvaneDisplayKeyboardAction);
}

}  // namespace ipc::detail
