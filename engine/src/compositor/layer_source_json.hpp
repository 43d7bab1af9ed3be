#pragma once
// JSON forms of layer sources and transforms. Records that embed a source
// call read_json/to_node from their own JSON code; everything else uses the
// text and value functions.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"
#include "compositor/layer_source.hpp"
#include "json/node.hpp"

namespace json {
struct Context;
}

namespace compositor {

void read_json(const json::Node& node, json::Context& context, LayerSource& out);
json::Node to_node(const LayerSource& source);
void read_json(const json::Node& node, json::Context& context, Transform& out);
json::Node to_node(const Transform& transform);

common::Result<LayerSource> layer_source_from_text(std::string_view text);
common::Result<LayerSource> layer_source_from_value(const nlohmann::json& value);
std::string layer_source_to_text(const LayerSource& source, bool pretty = false);
nlohmann::json layer_source_to_value(const LayerSource& source);

common::Result<Transform> transform_from_text(std::string_view text);
common::Result<Transform> transform_from_value(const nlohmann::json& value);
std::string transform_to_text(const Transform& transform, bool pretty = false);
nlohmann::json transform_to_value(const Transform& transform);

}  // namespace compositor
