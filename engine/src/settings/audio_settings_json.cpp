// Member tables of the audio pipeline, mixer and mixer-channel records.
#include <nlohmann/json.hpp>

#include "json/codec.hpp"
#include "settings/settings_json.hpp"

namespace settings {
namespace {

using json::defaulted;
using json::field;
using json::write_null;

const json::RecordDef kPipeline{
    "struct AudioPipelineSettings",
    {field<&AudioPipelineSettings::latency_profile>("latency_profile", defaulted),
     field<&AudioPipelineSettings::num_buffers>("num_buffers", defaulted | write_null),
     field<&AudioPipelineSettings::buffer_ms>("buffer_ms", defaulted | write_null),
     field<&AudioPipelineSettings::startup_ms>("startup_ms", defaulted | write_null),
     field<&AudioPipelineSettings::max_pending_ms>("max_pending_ms", defaulted | write_null)}};

using C = AudioMixerChannelSettings;
const json::RecordDef kChannel{"struct AudioMixerChannelSettings",
                               {field<&C::channel_id>("channel_id"),
                                field<&C::bus_id>("bus_id"),
                                field<&C::volume>("volume"),
                                field<&C::mute>("mute"),
                                field<&C::send_bus1>("send_bus1", defaulted),
                                field<&C::send_bus2>("send_bus2", defaulted),
                                field<&C::send_bus3>("send_bus3", defaulted),
                                field<&C::send_bus4>("send_bus4", defaulted),
                                field<&C::kind>("kind", defaulted),
                                field<&C::output_device>("output_device", defaulted),
                                field<&C::output_channels>("output_channels", defaulted)}};

const json::RecordDef kMixer{"struct AudioMixerSettings",
                             {field<&AudioMixerSettings::channels>("channels", defaulted),
                              field<&AudioMixerSettings::persistent_inputs>("persistent_inputs", defaulted)}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, AudioPipelineSettings& out) {
    AudioPipelineSettings pipeline;
    json::read_record(node, context, pipeline, kPipeline);
    out = std::move(pipeline);
}

json::Node to_node(const AudioPipelineSettings& pipeline) { return json::write_record(pipeline, kPipeline); }

void read_json(const json::Node& node, json::Context& context, AudioMixerChannelSettings& out) {
    AudioMixerChannelSettings channel;
    json::read_record(node, context, channel, kChannel);
    out = std::move(channel);
}

json::Node to_node(const AudioMixerChannelSettings& channel) { return json::write_record(channel, kChannel); }

void read_json(const json::Node& node, json::Context& context, AudioMixerSettings& out) {
    AudioMixerSettings mixer;
    json::read_record(node, context, mixer, kMixer);
    out = std::move(mixer);
}

// Empty lists are left out, so the default record is written as {}.
json::Node to_node(const AudioMixerSettings& mixer) {
    json::Node out = json::Node::object();
    if (!mixer.channels.empty()) out.add("channels", json::to_node(mixer.channels));
    if (!mixer.persistent_inputs.empty()) out.add("persistent_inputs", json::to_node(mixer.persistent_inputs));
    return out;
}

}  // namespace settings
