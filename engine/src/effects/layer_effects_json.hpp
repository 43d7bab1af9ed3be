#pragma once
// JSON forms of the effect set and its groups. Records that embed a set or a
// group (layers, patches, clips, slots) call read_json/to_node from their own
// JSON code; everything else uses the text and value functions.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"
#include "effects/layer_effects.hpp"
#include "json/node.hpp"

namespace json {
struct Context;
}

namespace effects {

void read_json(const json::Node& node, json::Context& context, HsbEffect& out);
void read_json(const json::Node& node, json::Context& context, BlackKeyEffect& out);
void read_json(const json::Node& node, json::Context& context, ChromaKeyEffect& out);
void read_json(const json::Node& node, json::Context& context, MirrorMode& out);
void read_json(const json::Node& node, json::Context& context, MirrorEffect& out);
void read_json(const json::Node& node, json::Context& context, Slide2dEffect& out);
void read_json(const json::Node& node, json::Context& context, BlurEffect& out);
void read_json(const json::Node& node, json::Context& context, StrobeEffect& out);
void read_json(const json::Node& node, json::Context& context, BorderEffect& out);
void read_json(const json::Node& node, json::Context& context, LayerUpscaleMode& out);
void read_json(const json::Node& node, json::Context& context, UpscaleEffect& out);
void read_json(const json::Node& node, json::Context& context, FrameBlendEffect& out);
void read_json(const json::Node& node, json::Context& context, AudioEffect& out);
void read_json(const json::Node& node, json::Context& context, UserEffectType& out);
void read_json(const json::Node& node, json::Context& context, UserEffectAnimMode& out);
void read_json(const json::Node& node, json::Context& context, UserEffectAnimWaveform& out);
void read_json(const json::Node& node, json::Context& context, UserEffectParamAnimation& out);
void read_json(const json::Node& node, json::Context& context, UserShaderEffect& out);
void read_json(const json::Node& node, json::Context& context, LayerEffects& out);

json::Node to_node(const HsbEffect& value);
json::Node to_node(const BlackKeyEffect& value);
json::Node to_node(const ChromaKeyEffect& value);
json::Node to_node(MirrorMode value);
json::Node to_node(const MirrorEffect& value);
json::Node to_node(const Slide2dEffect& value);
json::Node to_node(const BlurEffect& value);
json::Node to_node(const StrobeEffect& value);
json::Node to_node(const BorderEffect& value);
json::Node to_node(LayerUpscaleMode value);
json::Node to_node(const UpscaleEffect& value);
json::Node to_node(const FrameBlendEffect& value);
json::Node to_node(const AudioEffect& value);
json::Node to_node(UserEffectType value);
json::Node to_node(UserEffectAnimMode value);
json::Node to_node(UserEffectAnimWaveform value);
json::Node to_node(const UserEffectParamAnimation& value);
json::Node to_node(const UserShaderEffect& value);
json::Node to_node(const LayerEffects& value);

common::Result<LayerEffects> layer_effects_from_text(std::string_view text);
common::Result<LayerEffects> layer_effects_from_value(const nlohmann::json& value);
std::string layer_effects_to_text(const LayerEffects& effects, bool pretty = false);
nlohmann::json layer_effects_to_value(const LayerEffects& effects);

}  // namespace effects
