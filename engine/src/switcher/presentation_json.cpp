// Spellings of the presentation values and the two small records. Names are
// exact: no case folding, trimming or aliases, as documents have always had them.
#include <array>

#include "json/codec.hpp"
#include "switcher/switcher_json.hpp"

namespace switcher {
namespace {

constexpr std::array<std::string_view, 9> kBlendModeNames{"normal",  "add",    "screen",     "multiply", "overlay",
                                                          "lighten", "darken", "difference", "cut_fill"};
constexpr std::array<std::string_view, 2> kFitModeNames{"fit", "fill"};
constexpr std::array<std::string_view, 3> kFlipModeNames{"off", "h", "v"};
constexpr std::array<std::string_view, 8> kTransitionTypeNames{
    "fade", "crossfade", "blur", "cut", "push_merge", "zoom_merge", "parallax_merge", "layer_move"};

using json::read_enum;
using json::write_enum;

const json::RecordDef kLayerCrop{"struct LayerCrop",
                                 {json::field<&LayerCrop::top>("top"), json::field<&LayerCrop::bottom>("bottom"),
                                  json::field<&LayerCrop::left>("left"), json::field<&LayerCrop::right>("right")}};

const json::RecordDef kShaderResolution{
    "struct ShaderResolution",
    {json::field<&ShaderResolution::width>("width"), json::field<&ShaderResolution::height>("height")}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, BlendMode& out) {
    read_enum(node, context, kBlendModeNames, out);
}
void read_json(const json::Node& node, json::Context& context, FitMode& out) {
    read_enum(node, context, kFitModeNames, out);
}
void read_json(const json::Node& node, json::Context& context, FlipMode& out) {
    read_enum(node, context, kFlipModeNames, out);
}
void read_json(const json::Node& node, json::Context& context, TransitionType& out) {
    read_enum(node, context, kTransitionTypeNames, out);
}
void read_json(const json::Node& node, json::Context& context, LayerCrop& out) {
    json::read_record(node, context, out, kLayerCrop);
}
void read_json(const json::Node& node, json::Context& context, ShaderResolution& out) {
    json::read_record(node, context, out, kShaderResolution);
}

json::Node to_node(BlendMode value) { return write_enum(value, kBlendModeNames); }
json::Node to_node(FitMode value) { return write_enum(value, kFitModeNames); }
json::Node to_node(FlipMode value) { return write_enum(value, kFlipModeNames); }
json::Node to_node(TransitionType value) { return write_enum(value, kTransitionTypeNames); }
json::Node to_node(const LayerCrop& value) { return json::write_record(value, kLayerCrop); }
json::Node to_node(const ShaderResolution& value) { return json::write_record(value, kShaderResolution); }

}  // namespace switcher
