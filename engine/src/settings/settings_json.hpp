#pragma once
// JSON forms of the settings records. The settings document's own reader
// calls read_json/to_node (found by argument-dependent lookup); everything
// else uses from_text/to_text and from_value/to_value, instantiated for the
// record types of this module only.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"
#include "json/node.hpp"
#include "settings/audio_settings.hpp"
#include "settings/engine_options.hpp"
#include "settings/output_config.hpp"

namespace json {
struct Context;
}

namespace settings {

struct AppSettings;

// The whole settings document, as "settings.save" carries it: the same reader
// as the settings file's ("airplay" and "composition" required).
void read_json(const json::Node& node, json::Context& context, AppSettings& out);
json::Node to_node(const AppSettings& settings);

void read_json(const json::Node& node, json::Context& context, OutputType& out);
json::Node to_node(OutputType type);
void read_json(const json::Node& node, json::Context& context, OutputRegion& out);
json::Node to_node(const OutputRegion& region);
void read_json(const json::Node& node, json::Context& context, OutputMapping& out);
json::Node to_node(const OutputMapping& mapping);
void read_json(const json::Node& node, json::Context& context, OutputConfig& out);
json::Node to_node(const OutputConfig& output);
void read_json(const json::Node& node, json::Context& context, OutputCreateRequest& out);

void read_json(const json::Node& node, json::Context& context, RedundancyRole& out);
json::Node to_node(RedundancyRole role);
void read_json(const json::Node& node, json::Context& context, RedundancySettings& out);
json::Node to_node(const RedundancySettings& redundancy);
void read_json(const json::Node& node, json::Context& context, AirPlaySettings& out);
json::Node to_node(const AirPlaySettings& airplay);
void read_json(const json::Node& node, json::Context& context, EngineRenderMode& out);
json::Node to_node(EngineRenderMode mode);

void read_json(const json::Node& node, json::Context& context, AudioPipelineSettings& out);
json::Node to_node(const AudioPipelineSettings& pipeline);
void read_json(const json::Node& node, json::Context& context, AudioMixerChannelSettings& out);
json::Node to_node(const AudioMixerChannelSettings& channel);
void read_json(const json::Node& node, json::Context& context, AudioMixerSettings& out);
json::Node to_node(const AudioMixerSettings& mixer);

// Instantiated for the records above (OutputCreateRequest is read only).
template <class T>
common::Result<T> from_text(std::string_view text);
template <class T>
common::Result<T> from_value(const nlohmann::json& value);
template <class T>
std::string to_text(const T& value, bool pretty = false);
template <class T>
nlohmann::json to_value(const T& value);

}  // namespace settings
