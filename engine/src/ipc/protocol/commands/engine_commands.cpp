// Member tables of the engine, output and layer-slot commands.
#include "ipc/protocol/command_kinds.hpp"

#include "compositor/layer_source_json.hpp"

namespace ipc {
namespace {

const json::RecordDef kTransformParams{"struct TransformParams",
                                       {json::field<&TransformParams::position>("position", json::optional),
                                        json::field<&TransformParams::scale>("scale", json::optional),
                                        json::field<&TransformParams::rotation>("rotation", json::optional)}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, TransformParams& out) {
    json::read_record(node, context, out, kTransformParams);
}

json::Node to_node(const TransformParams& value) { return json::write_record(value, kTransformParams); }

}  // namespace ipc

namespace ipc::detail {
namespace {

using json::field;
using json::optional;

const json::RecordDef kOutputCreate{"struct variant IpcCommand::OutputCreate",
    {field<&OutputCreate::output_id>("output_id"),
     field<&OutputCreate::width>("width"),
     field<&OutputCreate::height>("height"),
     field<&OutputCreate::fullscreen>("fullscreen", optional),
     field<&OutputCreate::display_index>("display_index", optional)}};

const json::RecordDef kOutputDestroy{"struct variant IpcCommand::OutputDestroy",
    {field<&OutputDestroy::output_id>("output_id")}};

const json::RecordDef kLayerSet{"struct variant IpcCommand::LayerSet",
    {field<&LayerSet::layer_id>("layer_id"),
     field<&LayerSet::enabled>("enabled", optional),
     field<&LayerSet::z>("z", optional),
     field<&LayerSet::opacity>("opacity", optional),
     field<&LayerSet::transform>("transform", optional),
     field<&LayerSet::source>("source", optional)}};
}  // namespace

void add_engine_kinds(KindTable& kinds) {
    put_unit<0>(kinds);  // engine.ping
    put_unit<1>(kinds);  // outputs.list
    put<2>(kinds, kOutputCreate);
    put<3>(kinds, kOutputDestroy);
    put<4>(kinds, kLayerSet);
    put_unit<5>(kinds);  // scene.reset
    put_unit<6>(kinds);  // telemetry.subscribe
    put_unit<7>(kinds);  // engine.shutdown
}

}  // namespace ipc::detail
