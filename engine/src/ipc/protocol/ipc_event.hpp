#pragma once
// The unsolicited events every control client and WebSocket receives. Any
// holder of the engine state sends them on its event channel; each kind is a
// plain record, and an event is written with its members in the order
// declared here (not sorted, unlike replies).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "ipc/protocol/status_records.hpp"
#include "json/value.hpp"
#include "switcher/layer_patch.hpp"

namespace ipc {

struct PreviewEvent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string format;  // "bgra" (in the shared preview files) or "jpeg"
    std::string data;    // left out when empty
    bool shared_memory = false;  // left out when false
    bool operator==(const PreviewEvent&) const = default;
};

struct TelemetryUpdateEvent {
    double fps = 0.0;
    double frame_time_ms = 0.0;
    std::optional<std::uint64_t> dropped_frames;
    std::optional<std::string> backend;
    std::vector<VideoStatusInfo> video_status;
    std::vector<TimelinePlaybackStatusInfo> timeline_playback;
    std::vector<VideoPlaybackMetricsInfo> video_playback_metrics;
    std::vector<ShaderLayerStatusInfo> shader_status;
    std::vector<TouchLayerStatusInfo> touch_status;
    std::vector<UserEffectsLayerStatusInfo> user_effects_status;
    std::optional<double> target_fps;
    std::map<std::string, float> audio_levels;  // by source key
    std::optional<SystemInfoIpc> system_info;
    bool operator==(const TelemetryUpdateEvent&) const = default;
};

struct LayerAspectRatioChangedEvent {
    std::string screen_id;
    std::string bus;
    std::string layer_id;
    float aspect_ratio = 0.0F;
    bool operator==(const LayerAspectRatioChangedEvent&) const = default;
};

struct LayerSizeChangedEvent {
    std::string screen_id;
    std::string bus;
    std::string layer_id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const LayerSizeChangedEvent&) const = default;
};

struct AirplayResolutionChangedEvent {
    std::string airplay_id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const AirplayResolutionChangedEvent&) const = default;
};

struct NdiResolutionChangedEvent {
    std::string layer_id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float fps = 0.0F;
    bool operator==(const NdiResolutionChangedEvent&) const = default;
};

struct LayerPatchedEvent {
    std::string screen_id;
    std::string bus;
    std::string layer_id;
    switcher::LayerPatch patch;
    bool operator==(const LayerPatchedEvent&) const = default;
};

struct BusLayersChangedEvent {
    std::string screen_id;
    std::string bus;
    bool operator==(const BusLayersChangedEvent&) const = default;
};

struct ViewportStateChangedEvent {
    std::string screen_id;
    std::string bus;
    bool ftb = false;
    bool freeze = false;
    bool operator==(const ViewportStateChangedEvent&) const = default;
};

struct ViewportCaptureSavedEvent {
    std::string screen_id;
    std::string bus;
    std::string path;
    std::string media_id;
    bool operator==(const ViewportCaptureSavedEvent&) const = default;
};

struct CompositionSizeChangedEvent {
    std::string screen_id;
    std::uint32_t composition_width = 0;
    std::uint32_t composition_height = 0;
    std::uint32_t preview_width = 0;
    std::uint32_t preview_height = 0;
    bool operator==(const CompositionSizeChangedEvent&) const = default;
};

// The whole document in its own JSON form (members in name order), or null
// when it could not be converted.
struct TimelineDocumentUpdatedEvent {
    std::string timeline_id;
    json::Value document;
    bool operator==(const TimelineDocumentUpdatedEvent&) const = default;
};

struct GridDocumentUpdatedEvent {
    std::string grid_id;
    json::Value document;
    bool operator==(const GridDocumentUpdatedEvent&) const = default;
};

struct TimelinePlaybackUpdatedEvent {
    std::string timeline_id;
    double time = 0.0;
    double duration = 0.0;
    bool playing = false;
    std::optional<std::string> clock_source;
    std::optional<bool> timecode_locked;
    std::optional<std::string> timecode;
    bool operator==(const TimelinePlaybackUpdatedEvent&) const = default;
};

struct GridPlaybackUpdatedEvent {
    std::string grid_id;
    std::vector<GridPlaybackLayerStatusInfo> layers;
    bool operator==(const GridPlaybackUpdatedEvent&) const = default;
};

struct TimelineDeletedEvent {
    std::string timeline_id;
    bool operator==(const TimelineDeletedEvent&) const = default;
};

struct GridDeletedEvent {
    std::string grid_id;
    bool operator==(const GridDeletedEvent&) const = default;
};

struct PresetsChangedEvent {
    bool operator==(const PresetsChangedEvent&) const = default;
};

struct AudioMixerChannelsUpdatedEvent {
    std::vector<AudioMixerChannelStateInfo> channels;
    std::optional<std::string> source_client_id;
    bool operator==(const AudioMixerChannelsUpdatedEvent&) const = default;
};

// One event; the alternatives are in the protocol's declaration order.
struct IpcEvent {
    using Kind = std::variant<PreviewEvent, TelemetryUpdateEvent, LayerAspectRatioChangedEvent, LayerSizeChangedEvent,
                              AirplayResolutionChangedEvent, NdiResolutionChangedEvent, LayerPatchedEvent,
                              BusLayersChangedEvent, ViewportStateChangedEvent, ViewportCaptureSavedEvent,
                              CompositionSizeChangedEvent, TimelineDocumentUpdatedEvent, GridDocumentUpdatedEvent,
                              TimelinePlaybackUpdatedEvent, GridPlaybackUpdatedEvent, TimelineDeletedEvent,
                              GridDeletedEvent, PresetsChangedEvent, AudioMixerChannelsUpdatedEvent>;
    Kind kind;
    bool operator==(const IpcEvent&) const = default;
};

// "bus_layers_changed" and so on.
std::string_view event_name(const IpcEvent& event);

// Compact JSON text: "event" first, then the kind's members in declared
// order; a float that is not finite becomes null. Fails only when a nested
// value cannot be written (text that is not UTF-8).
common::Result<std::string> event_to_text(const IpcEvent& event);

}  // namespace ipc
