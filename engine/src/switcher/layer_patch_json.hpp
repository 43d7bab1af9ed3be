#pragma once
// JSON forms of layer patches. A patch arrives held back inside a control
// command and leaves inside the "layer_patched" event; records that embed one
// call read_json/to_node, everything else uses the text and value functions.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"
#include "json/node.hpp"
#include "switcher/layer_patch.hpp"

namespace json {
struct Context;
}

namespace switcher {

void read_json(const json::Node& node, json::Context& context, TransformPatch& out);
void read_json(const json::Node& node, json::Context& context, CropPatch& out);
void read_json(const json::Node& node, json::Context& context, ShaderResolutionPatch& out);
void read_json(const json::Node& node, json::Context& context, EffectsPatch& out);
// Null means absent, except for cut_fill_mask_layer_id and
// timeline_transition_override, where it is the clearing state.
void read_json(const json::Node& node, json::Context& context, LayerPatch& out);

// The nested patches write every member, absent ones as null.
json::Node to_node(const TransformPatch& value);
json::Node to_node(const CropPatch& value);
json::Node to_node(const ShaderResolutionPatch& value);
json::Node to_node(const EffectsPatch& value);
// Only the members the patch carries; the clearing state as null.
json::Node to_node(const LayerPatch& value);

common::Result<LayerPatch> layer_patch_from_text(std::string_view text);
common::Result<LayerPatch> layer_patch_from_value(const nlohmann::json& value);
// A patch member of a control command, read after the command's tag.
common::Result<LayerPatch> layer_patch_from_buffered(const json::Node& node);
std::string layer_patch_to_text(const LayerPatch& patch, bool pretty = false);
nlohmann::json layer_patch_to_value(const LayerPatch& patch);

}  // namespace switcher
