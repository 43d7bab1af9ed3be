// The effect set's member table and its text and value entry points.
#include "effects/layer_effects_json.hpp"

#include <nlohmann/json.hpp>

#include "json/codec.hpp"

namespace effects {
namespace {

using json::defaulted;
using json::field;
using E = LayerEffects;

const json::RecordDef kLayerEffects{"struct LayerEffects",
                                    {field<&E::hsb>("hsb"),
                                     field<&E::black_key>("black_key"),
                                     field<&E::chroma_key>("chroma_key", defaulted),
                                     field<&E::mirror>("mirror"),
                                     field<&E::slide2d>("slide2d"),
                                     field<&E::blur>("blur", defaulted),
                                     field<&E::strobe>("strobe", defaulted),
                                     field<&E::border>("border"),
                                     field<&E::upscale>("upscale", defaulted),
                                     field<&E::frame_blend>("frame_blend", defaulted),
                                     field<&E::audio>("audio", defaulted),
                                     field<&E::user_effects>("user_effects", defaulted)}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, LayerEffects& out) {
    json::read_record(node, context, out, kLayerEffects);
}
json::Node to_node(const LayerEffects& value) { return json::write_record(value, kLayerEffects); }

common::Result<LayerEffects> layer_effects_from_text(std::string_view text) {
    return json::from_text<LayerEffects>(text);
}
common::Result<LayerEffects> layer_effects_from_value(const nlohmann::json& value) {
    return json::from_value<LayerEffects>(value);
}
std::string layer_effects_to_text(const LayerEffects& effects, bool pretty) {
    return json::to_text(effects, pretty ? json::Style::pretty : json::Style::compact);
}
nlohmann::json layer_effects_to_value(const LayerEffects& effects) { return json::to_value(effects); }

}  // namespace effects
