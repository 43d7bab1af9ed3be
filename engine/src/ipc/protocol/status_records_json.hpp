#pragma once
// JSON forms of the status records. A record becomes a node in declaration
// order, which an event writes as it stands; a reply turns the same node into
// an in-memory value, whose members end up in name order with 32-bit floats
// widened.
#include "ipc/protocol/status_records.hpp"
#include "json/node.hpp"

namespace ipc {

json::Node to_node(const SystemInfoStreamUsageIpc& value);
json::Node to_node(const SystemInfoIpc& value);
json::Node to_node(const CapabilitiesInfo& value);
json::Node to_node(const VideoStatusInfo& value);
json::Node to_node(const VideoPlaybackMetricsInfo& value);
json::Node to_node(const TimelinePlaybackStatusInfo& value);
json::Node to_node(const GridPlaybackLayerStatusInfo& value);
json::Node to_node(const AudioMixerChannelStateInfo& value);
json::Node to_node(const ShaderLayerStatusInfo& value);
json::Node to_node(const TouchLayerStatusInfo& value);
json::Node to_node(const UserEffectsLayerStatusInfo& value);

}  // namespace ipc
