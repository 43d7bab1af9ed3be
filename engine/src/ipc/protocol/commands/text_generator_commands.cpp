// Member tables of the text generator and layer timeline family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::field;

// All six name one layer the same way; only their tags and the texts of their
// messages differ.

const json::RecordDef kTextGeneratorPlay{"struct variant IpcCommand::TextGeneratorPlay",
    {field<&TextGeneratorPlay::screen_id>("screen_id"),
     field<&TextGeneratorPlay::bus>("bus"),
     field<&TextGeneratorPlay::layer_id>("layer_id")}};

const json::RecordDef kTextGeneratorStop{"struct variant IpcCommand::TextGeneratorStop",
    {field<&TextGeneratorStop::screen_id>("screen_id"),
     field<&TextGeneratorStop::bus>("bus"),
     field<&TextGeneratorStop::layer_id>("layer_id")}};

const json::RecordDef kTextGeneratorReset{"struct variant IpcCommand::TextGeneratorReset",
    {field<&TextGeneratorReset::screen_id>("screen_id"),
     field<&TextGeneratorReset::bus>("bus"),
     field<&TextGeneratorReset::layer_id>("layer_id")}};

const json::RecordDef kLayerTimelinePlay{"struct variant IpcCommand::LayerTimelinePlay",
    {field<&LayerTimelinePlay::screen_id>("screen_id"),
     field<&LayerTimelinePlay::bus>("bus"),
     field<&LayerTimelinePlay::layer_id>("layer_id")}};

const json::RecordDef kLayerTimelineStop{"struct variant IpcCommand::LayerTimelineStop",
    {field<&LayerTimelineStop::screen_id>("screen_id"),
     field<&LayerTimelineStop::bus>("bus"),
     field<&LayerTimelineStop::layer_id>("layer_id")}};

const json::RecordDef kLayerTimelineReset{"struct variant IpcCommand::LayerTimelineReset",
    {field<&LayerTimelineReset::screen_id>("screen_id"),
     field<&LayerTimelineReset::bus>("bus"),
     field<&LayerTimelineReset::layer_id>("layer_id")}};

}  // namespace

void add_text_generator_kinds(KindTable& kinds) {
    put<71>(kinds, kTextGeneratorPlay);
    put<72>(kinds, kTextGeneratorStop);
    put<73>(kinds, kTextGeneratorReset);
    put<74>(kinds, kLayerTimelinePlay);
    put<75>(kinds, kLayerTimelineStop);
    put<76>(kinds, kLayerTimelineReset);
}

}  // namespace ipc::detail
