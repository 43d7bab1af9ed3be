#pragma once
// JSON forms of switcher layers, their presentation values and screen
// summaries. Records that embed these call read_json/to_node from their own
// JSON code; everything else uses the text and value functions.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"
#include "json/node.hpp"
#include "switcher/layer.hpp"
#include "switcher/screen.hpp"

namespace json {
struct Context;
}

namespace switcher {

void read_json(const json::Node& node, json::Context& context, BlendMode& out);
void read_json(const json::Node& node, json::Context& context, FitMode& out);
void read_json(const json::Node& node, json::Context& context, FlipMode& out);
void read_json(const json::Node& node, json::Context& context, TransitionType& out);
void read_json(const json::Node& node, json::Context& context, LayerCrop& out);
void read_json(const json::Node& node, json::Context& context, ShaderResolution& out);
void read_json(const json::Node& node, json::Context& context, Layer& out);

json::Node to_node(BlendMode value);
json::Node to_node(FitMode value);
json::Node to_node(FlipMode value);
json::Node to_node(TransitionType value);
json::Node to_node(const LayerCrop& value);
json::Node to_node(const ShaderResolution& value);
// Members left out when unset: cut_fill_mask_layer_id, ndi_ptz_preset,
// shader_resolution, timeline_transition_override, pdf_instance_id, an empty
// parameter_animations and a curve_editor without channels.
json::Node to_node(const Layer& value);
json::Node to_node(const ScreenInfo& value);

common::Result<Layer> layer_from_text(std::string_view text);
common::Result<Layer> layer_from_value(const nlohmann::json& value);
std::string layer_to_text(const Layer& layer, bool pretty = false);
nlohmann::json layer_to_value(const Layer& layer);
nlohmann::json screen_info_to_value(const ScreenInfo& info);

}  // namespace switcher
