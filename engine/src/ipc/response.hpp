#pragma once
// The one reply the engine gives to each control command. The data kinds of
// the command families join this variant as their commands are executed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"
#include "ipc/protocol/status_records.hpp"
#include "outputs/output_manager.hpp"
#include "settings/app_settings.hpp"
#include "switcher/screen.hpp"

namespace ipc {

struct OkResponse {
    std::string message;
    std::optional<std::uint32_t> message_id;
    bool operator==(const OkResponse&) const = default;
};

struct ErrorResponse {
    std::string message;
    std::optional<std::uint32_t> message_id;
    bool operator==(const ErrorResponse&) const = default;
};

// Declares no message id of its own: the command handler adds the command's.
struct PongResponse {
    std::string version = "0.1.0";
    bool operator==(const PongResponse&) const = default;
};

// Every output the output manager holds, by id.
struct OutputsListResponse {
    std::vector<outputs::OutputInfo> outputs;
    bool operator==(const OutputsListResponse&) const = default;
};

// The engine's running state at one moment. The lists and the map are left
// out of the reply when empty, the system figures when absent.
struct TelemetryResponse {
    double fps = 0.0;
    double frame_time_ms = 0.0;
    std::uint64_t dropped_frames = 0;
    std::string backend;
    std::string adapter;
    std::uint64_t output_count = 0;
    CapabilitiesInfo capabilities;
    std::uint32_t composition_width = 0;
    std::uint32_t composition_height = 0;
    double target_fps = 0.0;
    std::vector<VideoStatusInfo> video_status;
    std::vector<TimelinePlaybackStatusInfo> timeline_playback;
    std::vector<VideoPlaybackMetricsInfo> video_playback_metrics;  // by video id
    std::vector<ShaderLayerStatusInfo> shader_status;
    std::vector<TouchLayerStatusInfo> touch_status;
    std::map<std::string, float> audio_levels;  // by source key
    std::optional<SystemInfoIpc> system_info;
    bool operator==(const TelemetryResponse&) const = default;
};

struct LayerAddedResponse {
    std::string screen_id;
    std::string bus;
    std::string layer_id;
    std::optional<std::uint32_t> message_id;
    bool operator==(const LayerAddedResponse&) const = default;
};

struct VideoInfoResponse {
    std::string video_id;
    double duration = 0.0;      // seconds
    double current_time = 0.0;  // seconds
    bool is_playing = false;
    std::int8_t play_direction = 1;
    std::string playback_mode;
    double fps = 0.0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const VideoInfoResponse&) const = default;
};

struct VideoNotFoundResponse {
    std::string video_id;
    bool operator==(const VideoNotFoundResponse&) const = default;
};

struct ScreenRenamedResponse {
    std::string old_screen_id;     // as the command gave it, trimmed
    switcher::ScreenInfo screen;   // under its new id
    std::optional<std::uint32_t> message_id;
    bool operator==(const ScreenRenamedResponse&) const = default;
};

struct ScreensListResponse {
    std::vector<switcher::ScreenInfo> screens;
    std::optional<std::uint32_t> message_id;
    bool operator==(const ScreensListResponse&) const = default;
};

struct ScreenCreatedResponse {
    switcher::ScreenInfo screen;
    std::optional<std::uint32_t> message_id;
    bool operator==(const ScreenCreatedResponse&) const = default;
};

struct ScreenDeletedResponse {
    std::string screen_id;
    std::optional<std::uint32_t> message_id;
    bool operator==(const ScreenDeletedResponse&) const = default;
};

// One bus of one screen: copies of its layers in stack order, its note and
// its viewport switches.
struct BusDataResponse {
    std::string screen_id;  // as the command gave it
    std::string bus;        // "pgm" or "pvw"
    std::vector<switcher::Layer> layers;
    std::optional<std::string> note;
    bool ftb = false;
    bool freeze = false;
    std::optional<std::uint32_t> message_id;
    bool operator==(const BusDataResponse&) const = default;
};

// Declares no message id of its own: the command handler adds the command's.
struct SnapshotResponse {
    std::string screen_id;
    std::string bus;
    std::string data;  // nothing is captured yet: always empty
    bool operator==(const SnapshotResponse&) const = default;
};

// Declares no message id of its own: the command handler adds the command's.
struct CompositionInfoResponse {
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
    std::optional<std::string> screen_id;
    bool operator==(const CompositionInfoResponse&) const = default;
};

// The engine's whole settings document, as it holds it now.
struct SettingsDataResponse {
    settings::AppSettings settings;
    std::optional<std::uint32_t> message_id;
    bool operator==(const SettingsDataResponse&) const = default;
};

using IpcResponse = std::variant<OkResponse, ErrorResponse, PongResponse, OutputsListResponse, LayerAddedResponse,
                                 VideoInfoResponse, VideoNotFoundResponse, ScreenRenamedResponse, ScreensListResponse,
                                 ScreenCreatedResponse, ScreenDeletedResponse, BusDataResponse, SnapshotResponse,
                                 CompositionInfoResponse, SettingsDataResponse, TelemetryResponse>;

inline constexpr std::string_view kEngineVersion = "0.1.0";

std::string_view response_type(const IpcResponse& response);  // "ok", "error", "pong", "layer_added", …
bool is_error(const IpcResponse& response);

// Members end up in name order because nlohmann's default object keeps its
// keys sorted; every reply is built in such a value before it is written.
nlohmann::json response_to_value(const IpcResponse& response);

// Compact text without the line feed; the command's id is added when the
// reply carries none. Fails only when the value cannot be written (text that
// is not UTF-8).
common::Result<std::string> serialize_response_for_client(const IpcResponse& response,
                                                          std::optional<std::uint32_t> message_id);

}  // namespace ipc
