// Member tables of the colour adjustment and keying groups.
#include "effects/layer_effects_json.hpp"
#include "json/read.hpp"

namespace effects {
namespace {

using json::defaulted;
using json::field;

const json::RecordDef kHsb{"struct HsbEffect",
                           {field<&HsbEffect::enabled>("enabled", defaulted), field<&HsbEffect::hue>("hue"),
                            field<&HsbEffect::saturation>("saturation"),
                            field<&HsbEffect::brightness>("brightness"),
                            field<&HsbEffect::contrast>("contrast", defaulted)}};

// strength and contrast are required although the group has defaults: an
// absent one is a client error, not a wish for 0.5.
const json::RecordDef kBlackKey{"struct BlackKeyEffect",
                                {field<&BlackKeyEffect::enabled>("enabled"),
                                 field<&BlackKeyEffect::strength>("strength"),
                                 field<&BlackKeyEffect::contrast>("contrast"),
                                 field<&BlackKeyEffect::remove_black>("remove_black", defaulted),
                                 field<&BlackKeyEffect::invert>("invert", defaulted)}};

const json::RecordDef kChromaKey{"struct ChromaKeyEffect",
                                 {field<&ChromaKeyEffect::enabled>("enabled"),
                                  field<&ChromaKeyEffect::color>("color"),
                                  field<&ChromaKeyEffect::tolerance>("tolerance"),
                                  field<&ChromaKeyEffect::softness>("softness"),
                                  field<&ChromaKeyEffect::spill>("spill")}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, HsbEffect& out) {
    json::read_record(node, context, out, kHsb);
}
void read_json(const json::Node& node, json::Context& context, BlackKeyEffect& out) {
    json::read_record(node, context, out, kBlackKey);
}
void read_json(const json::Node& node, json::Context& context, ChromaKeyEffect& out) {
    json::read_record(node, context, out, kChromaKey);
}

json::Node to_node(const HsbEffect& value) { return json::write_record(value, kHsb); }
json::Node to_node(const BlackKeyEffect& value) { return json::write_record(value, kBlackKey); }
json::Node to_node(const ChromaKeyEffect& value) { return json::write_record(value, kChromaKey); }

}  // namespace effects
