// Member tables of the upscale and frame blend groups; every member has a
// value for absence, so an empty object or array reads as the default group.
#include <array>

#include "effects/layer_effects_json.hpp"
#include "json/read.hpp"

namespace effects {
namespace {

using json::defaulted;
using json::field;

constexpr std::array<std::string_view, 2> kUpscaleModes{"spatial", "temporal"};

const json::RecordDef kUpscale{"struct UpscaleEffect",
                               {field<&UpscaleEffect::enabled>("enabled", defaulted),
                                field<&UpscaleEffect::factor>("factor", defaulted),
                                field<&UpscaleEffect::quality>("quality", defaulted),
                                field<&UpscaleEffect::mode>("mode", defaulted)}};

const json::RecordDef kFrameBlend{"struct FrameBlendEffect",
                                  {field<&FrameBlendEffect::enabled>("enabled", defaulted),
                                   field<&FrameBlendEffect::mode>("mode", defaulted),
                                   field<&FrameBlendEffect::softness>("softness", defaulted),
                                   field<&FrameBlendEffect::hold>("hold", defaulted)}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, LayerUpscaleMode& out) {
    json::read_enum(node, context, kUpscaleModes, out);
}
json::Node to_node(LayerUpscaleMode value) {
    return json::write_enum(value, kUpscaleModes);
}

void read_json(const json::Node& node, json::Context& context, UpscaleEffect& out) {
    json::read_record(node, context, out, kUpscale);
}
void read_json(const json::Node& node, json::Context& context, FrameBlendEffect& out) {
    json::read_record(node, context, out, kFrameBlend);
}
json::Node to_node(const UpscaleEffect& value) { return json::write_record(value, kUpscale); }
json::Node to_node(const FrameBlendEffect& value) { return json::write_record(value, kFrameBlend); }

}  // namespace effects
