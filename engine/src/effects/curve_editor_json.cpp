// Member tables of the curve editor. Every member has a value for absence.
#include "effects/curve_editor_json.hpp"

#include <nlohmann/json.hpp>

#include "json/codec.hpp"

namespace effects {
namespace {

using json::defaulted;
using json::field;

const json::RecordDef kPoint{"struct LayerCurvePoint",
                             {field<&LayerCurvePoint::t>("t", defaulted), field<&LayerCurvePoint::v>("v", defaulted)}};

using C = LayerCurveChannel;
// The bounds are optional yet defaulted, so a shorter array leaves them none.
const json::RecordDef kChannel{"struct LayerCurveChannel",
                               {field<&C::scope>("scope", defaulted), field<&C::param_key>("param_key", defaulted),
                                field<&C::label>("label", defaulted), field<&C::edited>("edited", defaulted),
                                field<&C::points>("points", defaulted), field<&C::range_min>("range_min", defaulted),
                                field<&C::range_max>("range_max", defaulted)}};

const json::RecordDef kEditor{"struct LayerCurveEditor",
                              {field<&LayerCurveEditor::channels>("channels", defaulted)}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, LayerCurvePoint& out) {
    json::read_record(node, context, out, kPoint);
}
void read_json(const json::Node& node, json::Context& context, LayerCurveChannel& out) {
    json::read_record(node, context, out, kChannel);
}
void read_json(const json::Node& node, json::Context& context, LayerCurveEditor& out) {
    json::read_record(node, context, out, kEditor);
}

json::Node to_node(const LayerCurvePoint& value) { return json::write_record(value, kPoint); }
json::Node to_node(const LayerCurveChannel& value) { return json::write_record(value, kChannel); }
json::Node to_node(const LayerCurveEditor& value) {
    if (value.is_empty()) return json::Node::object();
    return json::write_record(value, kEditor);
}

common::Result<LayerCurveEditor> curve_editor_from_text(std::string_view text) {
    return json::from_text<LayerCurveEditor>(text);
}
common::Result<LayerCurveEditor> curve_editor_from_value(const nlohmann::json& value) {
    return json::from_value<LayerCurveEditor>(value);
}
std::string curve_editor_to_text(const LayerCurveEditor& editor, bool pretty) {
    return json::to_text(editor, pretty ? json::Style::pretty : json::Style::compact);
}
nlohmann::json curve_editor_to_value(const LayerCurveEditor& editor) { return json::to_value(editor); }

}  // namespace effects
