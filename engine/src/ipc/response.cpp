#include "ipc/response.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "ipc/protocol/status_records_json.hpp"
#include "json/codec.hpp"
#include "settings/settings_json.hpp"
#include "switcher/switcher_json.hpp"

namespace ipc {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void put_message_id(nlohmann::json& object, const std::optional<std::uint32_t>& message_id) {
    if (message_id) {
        object["message_id"] = *message_id;
    }
}

// A reply never carries NaN or an infinity: JSON has no spelling for them.
nlohmann::json finite_or_null(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

nlohmann::json output_info_value(const outputs::OutputInfo& info) {
    return {{"id", info.id},
            {"output_type", outputs::output_type_name(info.output_type)},
            {"width", info.width},
            {"height", info.height},
            {"fullscreen", info.fullscreen},
            {"active", info.active}};
}

// Records become nodes in their own form, then sorted values with widened
// floats, like every other reply member.
template <class Record>
void put_list(nlohmann::json& object, const char* name, const std::vector<Record>& records) {
    if (records.empty()) {
        return;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const Record& record : records) {
        list.push_back(json::value_from_node(to_node(record)));
    }
    object[name] = std::move(list);
}

void put_telemetry(nlohmann::json& object, const TelemetryResponse& telemetry) {
    object["fps"] = finite_or_null(telemetry.fps);
    object["frame_time_ms"] = finite_or_null(telemetry.frame_time_ms);
    object["dropped_frames"] = telemetry.dropped_frames;
    object["backend"] = telemetry.backend;
    object["adapter"] = telemetry.adapter;
    object["output_count"] = telemetry.output_count;
    object["capabilities"] = json::value_from_node(to_node(telemetry.capabilities));
    object["composition_width"] = telemetry.composition_width;
    object["composition_height"] = telemetry.composition_height;
    object["target_fps"] = finite_or_null(telemetry.target_fps);
    put_list(object, "video_status", telemetry.video_status);
    put_list(object, "timeline_playback", telemetry.timeline_playback);
    put_list(object, "video_playback_metrics", telemetry.video_playback_metrics);
    put_list(object, "shader_status", telemetry.shader_status);
    put_list(object, "touch_status", telemetry.touch_status);
    if (!telemetry.audio_levels.empty()) {
        nlohmann::json levels = nlohmann::json::object();
        for (const auto& [key, level] : telemetry.audio_levels) {
            levels[key] = finite_or_null(static_cast<double>(level));
        }
        object["audio_levels"] = std::move(levels);
    }
    if (telemetry.system_info) {
        object["system_info"] = json::value_from_node(to_node(*telemetry.system_info));
    }
}

}  // namespace

std::string_view response_type(const IpcResponse& response) {
    return std::visit(Overloaded{
                          [](const OkResponse&) { return std::string_view("ok"); },
                          [](const ErrorResponse&) { return std::string_view("error"); },
                          [](const PongResponse&) { return std::string_view("pong"); },
                          [](const OutputsListResponse&) { return std::string_view("outputs_list"); },
                          [](const LayerAddedResponse&) { return std::string_view("layer_added"); },
                          [](const VideoInfoResponse&) { return std::string_view("video_info"); },
                          [](const VideoNotFoundResponse&) { return std::string_view("video_not_found"); },
                          [](const ScreenRenamedResponse&) { return std::string_view("screen_renamed"); },
                          [](const ScreensListResponse&) { return std::string_view("screens_list"); },
                          [](const ScreenCreatedResponse&) { return std::string_view("screen_created"); },
                          [](const ScreenDeletedResponse&) { return std::string_view("screen_deleted"); },
                          [](const BusDataResponse&) { return std::string_view("bus_data"); },
                          [](const SnapshotResponse&) { return std::string_view("snapshot"); },
                          [](const CompositionInfoResponse&) { return std::string_view("composition_info"); },
                          [](const SettingsDataResponse&) { return std::string_view("settings_data"); },
                          [](const TelemetryResponse&) { return std::string_view("telemetry"); },
                      },
                      response);
}

bool is_error(const IpcResponse& response) { return std::holds_alternative<ErrorResponse>(response); }

nlohmann::json response_to_value(const IpcResponse& response) {
    nlohmann::json object = nlohmann::json::object();
    object["type"] = response_type(response);
    std::visit(Overloaded{
                   [&](const OkResponse& ok) {
                       object["message"] = ok.message;
                       put_message_id(object, ok.message_id);
                   },
                   [&](const ErrorResponse& error) {
                       object["message"] = error.message;
                       put_message_id(object, error.message_id);
                   },
                   [&](const PongResponse& pong) { object["version"] = pong.version; },
                   [&](const OutputsListResponse& list) {
                       nlohmann::json outputs = nlohmann::json::array();
                       for (const outputs::OutputInfo& info : list.outputs) {
                           outputs.push_back(output_info_value(info));
                       }
                       object["outputs"] = std::move(outputs);
                   },
                   [&](const LayerAddedResponse& added) {
                       object["screen_id"] = added.screen_id;
                       object["bus"] = added.bus;
                       object["layer_id"] = added.layer_id;
                       put_message_id(object, added.message_id);
                   },
                   [&](const VideoInfoResponse& info) {
                       object["video_id"] = info.video_id;
                       object["duration"] = finite_or_null(info.duration);
                       object["current_time"] = finite_or_null(info.current_time);
                       object["is_playing"] = info.is_playing;
                       object["play_direction"] = info.play_direction;
                       object["playback_mode"] = info.playback_mode;
                       object["fps"] = finite_or_null(info.fps);
                       object["width"] = info.width;
                       object["height"] = info.height;
                   },
                   [&](const VideoNotFoundResponse& missing) { object["video_id"] = missing.video_id; },
                   [&](const ScreenRenamedResponse& renamed) {
                       object["old_screen_id"] = renamed.old_screen_id;
                       object["screen"] = switcher::screen_info_to_value(renamed.screen);
                       put_message_id(object, renamed.message_id);
                   },
                   [&](const ScreensListResponse& list) {
                       object["screens"] = nlohmann::json::array();
                       for (const switcher::ScreenInfo& info : list.screens) {
                           object["screens"].push_back(switcher::screen_info_to_value(info));
                       }
                       put_message_id(object, list.message_id);
                   },
                   [&](const ScreenCreatedResponse& created) {
                       object["screen"] = switcher::screen_info_to_value(created.screen);
                       put_message_id(object, created.message_id);
                   },
                   [&](const ScreenDeletedResponse& deleted) {
                       object["screen_id"] = deleted.screen_id;
                       put_message_id(object, deleted.message_id);
                   },
                   [&](const BusDataResponse& bus) {
                       object["screen_id"] = bus.screen_id;
                       object["bus"] = bus.bus;
                       object["layers"] = nlohmann::json::array();
                       for (const switcher::Layer& layer : bus.layers) {
                           object["layers"].push_back(switcher::layer_to_value(layer));
                       }
                       if (bus.note) {
                           object["note"] = *bus.note;
                       }
                       object["ftb"] = bus.ftb;
                       object["freeze"] = bus.freeze;
                       put_message_id(object, bus.message_id);
                   },
                   [&](const SnapshotResponse& snapshot) {
                       object["screen_id"] = snapshot.screen_id;
                       object["bus"] = snapshot.bus;
                       object["data"] = snapshot.data;
                   },
                   [&](const CompositionInfoResponse& info) {
                       object["width"] = info.width;
                       object["height"] = info.height;
                       if (info.screen_id) {
                           object["screen_id"] = *info.screen_id;
                       }
                   },
                   [&](const SettingsDataResponse& data) {
                       object["settings"] = json::value_from_node(settings::to_node(data.settings));
                       put_message_id(object, data.message_id);
                   },
                   [&](const TelemetryResponse& telemetry) { put_telemetry(object, telemetry); },
               },
               response);
    return object;
}

common::Result<std::string> serialize_response_for_client(const IpcResponse& response,
                                                          std::optional<std::uint32_t> message_id) {
    nlohmann::json value = response_to_value(response);
    if (message_id && value.is_object()) {
        auto found = value.find("message_id");
        if (found == value.end() || found->is_null()) {
            value["message_id"] = *message_id;
        }
    }
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& error) {
        std::string message = "Failed to write reply: ";
        message += error.what();
        return common::fail(std::move(message));
    }
}

}  // namespace ipc
