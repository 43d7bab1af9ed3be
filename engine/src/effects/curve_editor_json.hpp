#pragma once
// JSON forms of the curve editor. Owners write their "curve_editor" member
// only when the editor is not empty, and read an absent one as empty.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"
#include "effects/curve_editor.hpp"
#include "json/node.hpp"

namespace json {
struct Context;
}

namespace effects {

void read_json(const json::Node& node, json::Context& context, LayerCurvePoint& out);
void read_json(const json::Node& node, json::Context& context, LayerCurveChannel& out);
void read_json(const json::Node& node, json::Context& context, LayerCurveEditor& out);
json::Node to_node(const LayerCurvePoint& value);
json::Node to_node(const LayerCurveChannel& value);
json::Node to_node(const LayerCurveEditor& value);

common::Result<LayerCurveEditor> curve_editor_from_text(std::string_view text);
common::Result<LayerCurveEditor> curve_editor_from_value(const nlohmann::json& value);
std::string curve_editor_to_text(const LayerCurveEditor& editor, bool pretty = false);
nlohmann::json curve_editor_to_value(const LayerCurveEditor& editor);

}  // namespace effects
