// Member tables of the switcher family of control commands.
#include "ipc/protocol/command_kinds.hpp"

#include "compositor/layer_source_json.hpp"
#include "switcher/layer_patch_json.hpp"
#include "switcher/switcher_json.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kLayerAdd{"struct variant IpcCommand::LayerAdd",
    {field<&LayerAdd::screen_id>("screen_id"),
     field<&LayerAdd::bus>("bus"),
     field<&LayerAdd::source>("source"),
     field<&LayerAdd::skip_source_setup>("skip_source_setup", defaulted),
     field<&LayerAdd::patch>("patch", defaulted),
     field<&LayerAdd::message_id>("message_id", optional)}};

const json::RecordDef kLayerRemove{"struct variant IpcCommand::LayerRemove",
    {field<&LayerRemove::screen_id>("screen_id"),
     field<&LayerRemove::bus>("bus"),
     field<&LayerRemove::layer_id>("layer_id")}};

const json::RecordDef kLayerPatch{"struct variant IpcCommand::LayerPatch",
    {field<&LayerPatch::screen_id>("screen_id"),
     field<&LayerPatch::bus>("bus"),
     field<&LayerPatch::layer_id>("layer_id"),
     field<&LayerPatch::patch>("patch", defaulted),
     field<&LayerPatch::source>("source", defaulted),
     field<&LayerPatch::message_id>("message_id", optional)}};

const json::RecordDef kSwitcherTake{"struct variant IpcCommand::SwitcherTake",
    {field<&SwitcherTake::screen_id>("screen_id"),
     field<&SwitcherTake::duration>("duration", optional),
     field<&SwitcherTake::swap>("swap", defaulted),
     field<&SwitcherTake::transition>("transition", defaulted, "style", "transition_type"),
     field<&SwitcherTake::message_id>("message_id", optional)}};

const json::RecordDef kSwitcherCut{"struct variant IpcCommand::SwitcherCut",
    {field<&SwitcherCut::screen_id>("screen_id"),
     field<&SwitcherCut::swap>("swap", defaulted),
     field<&SwitcherCut::message_id>("message_id", optional)}};

const json::RecordDef kSwitcherSwap{"struct variant IpcCommand::SwitcherSwap",
    {field<&SwitcherSwap::screen_id>("screen_id"),
     field<&SwitcherSwap::message_id>("message_id", optional)}};

const json::RecordDef kSwitcherCopy{"struct variant IpcCommand::SwitcherCopy",
    {field<&SwitcherCopy::screen_id>("screen_id"),
     field<&SwitcherCopy::message_id>("message_id", optional)}};

const json::RecordDef kSwitcherClearPvw{"struct variant IpcCommand::SwitcherClearPvw",
    {field<&SwitcherClearPvw::screen_id>("screen_id"),
     field<&SwitcherClearPvw::message_id>("message_id", optional)}};
}  // namespace

void add_switcher_kinds(KindTable& kinds) {
    put<101>(kinds, kLayerAdd);
    put<102>(kinds, kLayerRemove);
    put<103>(kinds, kLayerPatch);
    put<104>(kinds, kSwitcherTake);
    put<105>(kinds, kSwitcherCut);
    put<106>(kinds, kSwitcherSwap);
    put<107>(kinds, kSwitcherCopy);
    put<108>(kinds, kSwitcherClearPvw);
}

}  // namespace ipc::detail
