#include "webserver/routes.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "engine_state/engine_state.hpp"
#include "ipc/protocol/status_records_json.hpp"
#include "json/codec.hpp"

namespace webserver {

namespace {

using enum Method;
using enum BodyUse;

// The service each family of routes waits for, as its 503 text says.
constexpr std::string_view kStorage = "Storage manager not initialized";
constexpr std::string_view kShaders = "Shader library not initialized";
constexpr std::string_view kOutputs = "Output manager not initialized";
constexpr std::string_view kAudio = "Audio mixer not initialized";
constexpr std::string_view kPresets = "Preset manager not initialized";
constexpr std::string_view kPlayback = "Playback control not initialized";
constexpr std::string_view kMjpeg = "MJPEG preview streams not initialized";
constexpr std::string_view kWebRtcOffer = "WebRTC manager not initialized yet, please wait";
constexpr std::string_view kWebRtcClose = "WebRTC not available";

constexpr Route waiting(Method method, std::string_view path, std::string_view name, BodyUse body,
                        std::string_view text) {
    return Route{method, path, name, RouteKind::unavailable, body, nullptr, text};
}

const std::array kRoutes{
    Route{get, "/ws", "ws_handler", RouteKind::command_socket, none},
    Route{get, "/ws/h264", "ws_h264_handler", RouteKind::preview_socket, none},
    waiting(get, "/stream/:bus", "stream_mjpeg", none, kMjpeg),
    waiting(post, "/rtc/offer", "rtc_offer", json, kWebRtcOffer),
    waiting(del, "/rtc/close/:client_id", "rtc_close", none, kWebRtcClose),
    waiting(post, "/api/storage/upload", "storage_upload", upload, kStorage),
    waiting(post, "/api/storage/upload/multipart", "storage_upload_multipart", upload, kStorage),
    waiting(post, "/api/storage/upload/start", "storage_upload_start", upload, kStorage),
    waiting(post, "/api/storage/upload/chunk", "storage_upload_chunk", upload, kStorage),
    waiting(post, "/api/storage/upload/finalize", "storage_upload_finalize", upload, kStorage),
    waiting(get, "/api/storage/list", "storage_list", none, kStorage),
    waiting(get, "/api/storage/folders", "storage_list_folders", none, kStorage),
    waiting(post, "/api/storage/create-folder", "storage_create_folder", json, kStorage),
    waiting(post, "/api/storage/move", "storage_move_file", json, kStorage),
    waiting(del, "/api/storage/:media_id", "storage_delete", none, kStorage),
    waiting(get, "/api/storage/:media_id/path", "storage_get_path", none, kStorage),
    waiting(get, "/api/storage/:media_id/thumbnail", "storage_get_thumbnail", none, kStorage),
    waiting(get, "/api/storage/:media_id/waveform", "storage_get_waveform", none, kStorage),
    waiting(post, "/api/storage/:media_id/rename", "storage_rename_file", json, kStorage),
    waiting(post, "/api/storage/:media_id/convert-prores", "storage_convert_prores", json, kStorage),
    waiting(post, "/api/storage/folders/:folder_name/rename", "storage_rename_folder", json, kStorage),
    waiting(del, "/api/storage/folders/:folder_name", "storage_delete_folder", none, kStorage),
    waiting(get, "/api/shaders", "shader_list", none, kShaders),
    waiting(get, "/api/shaders/:shader_id", "shader_get_info", none, kShaders),
    waiting(get, "/api/shaders/:shader_id/thumbnail", "shader_get_thumbnail", none, kShaders),
    waiting(get, "/api/outputs", "outputs_list", none, kOutputs),
    waiting(post, "/api/outputs", "outputs_create", json, kOutputs),
    waiting(post, "/api/outputs/:output_id", "outputs_update", json, kOutputs),
    waiting(post, "/api/outputs/:output_id/toggle", "outputs_toggle_enabled", json, kOutputs),
    waiting(del, "/api/outputs/:output_id", "outputs_delete", none, kOutputs),
    waiting(get, "/api/outputs/devices/:output_type", "outputs_list_devices", none, kOutputs),
    waiting(get, "/api/outputs/ndi/audio-inputs", "outputs_ndi_audio_inputs", none, kOutputs),
    waiting(get, "/api/audio/mixer", "audio_mixer_state", none, kAudio),
    waiting(post, "/api/audio/mixer/channel", "audio_mixer_patch_channel", json, kAudio),
    waiting(post, "/api/audio/mixer/persistent-inputs", "audio_mixer_set_persistent_inputs", json, kAudio),
    waiting(get, "/api/timecode/ltc/audio-inputs", "timecode_ltc_audio_inputs", none, kOutputs),
    waiting(get, "/api/timecode/mtc/ports", "timecode_mtc_ports", none, kOutputs),
    waiting(get, "/api/outputs/blackmagic/modes", "outputs_blackmagic_modes", none, kOutputs),
    waiting(get, "/api/outputs/aja/modes", "outputs_aja_modes", none, kOutputs),
    waiting(get, "/api/outputs/record/status", "outputs_record_status", none, kOutputs),
    waiting(post, "/api/outputs/record/start", "outputs_record_start", none, kOutputs),
    waiting(post, "/api/outputs/record/stop", "outputs_record_stop", none, kOutputs),
    waiting(get, "/api/outputs/record/folders", "outputs_record_folders", none, kOutputs),
    Route{get, "/api/system/status", "system_status", RouteKind::handler, none, system_status},
    waiting(get, "/api/switcher/transitions", "switcher_transitions", none, kPlayback),
    Route{get, "/api/telemetry/video_playback_metrics", "telemetry_video_playback_metrics", RouteKind::handler, none,
          telemetry_video_playback_metrics},
    waiting(get, "/api/presets", "presets_list", none, kPresets),
    waiting(post, "/api/presets", "presets_save", json, kPresets),
    waiting(get, "/api/presets/:preset_id", "presets_get", none, kPresets),
    waiting(post, "/api/presets/:preset_id/load", "presets_load", json, kPresets),
    waiting(get, "/api/presets/:preset_id/load-simple", "presets_load_simple", none, kPresets),
    waiting(del, "/api/presets/:preset_id", "presets_delete", none, kPresets),
    waiting(post, "/api/presets/:preset_id/rename", "presets_rename", json, kPresets),
    waiting(post, "/api/presets/reorder", "presets_reorder", json, kPresets),
    waiting(get, "/api/presets/:preset_id/thumbnail", "presets_thumbnail", none, kPresets),
    waiting(get, "/api/grids", "grids_list", none, kPlayback),
    waiting(get, "/api/grids/targets", "grids_targets", none, kPlayback),
    waiting(post, "/api/grids/:grid_id/trigger-slot", "grids_trigger_slot", json, kPlayback),
    waiting(post, "/api/grids/:grid_id/trigger-column", "grids_trigger_column", json, kPlayback),
    waiting(get, "/api/timelines/pgm-layers", "timelines_pgm_layers", none, kPlayback),
    waiting(get, "/api/timelines/cue-targets", "timelines_cue_targets", none, kPlayback),
    waiting(get, "/api/timelines/screens/:screen_id/active", "timelines_screen_active", none, kPlayback),
    waiting(post, "/api/timelines/screens/:screen_id/play-pause", "timelines_screen_play_pause", none, kPlayback),
    waiting(post, "/api/timelines/screens/:screen_id/next-cue", "timelines_screen_next_cue", none, kPlayback),
    waiting(post, "/api/timelines/screens/:screen_id/first-cue", "timelines_screen_first_cue", none, kPlayback),
    waiting(post, "/api/timelines/:timeline_id/play-cue-range", "timelines_play_cue_range", json, kPlayback),
    waiting(post, "/api/timelines/:timeline_id/play", "timelines_play", none, kPlayback),
    waiting(post, "/api/timelines/:timeline_id/pause", "timelines_pause", none, kPlayback),
    waiting(post, "/api/timelines/:timeline_id/toggle", "timelines_toggle", none, kPlayback),
    waiting(post, "/api/timelines/:timeline_id/next-cue", "timelines_next_cue", none, kPlayback),
    waiting(post, "/api/timelines/:timeline_id/first-cue", "timelines_first_cue", none, kPlayback),
    waiting(get, "/api/videos/manual-triggers", "videos_manual_triggers", none, kPlayback),
    waiting(post, "/api/videos/:video_id/play", "videos_play", none, kPlayback),
    waiting(post, "/api/videos/:video_id/pause", "videos_pause", none, kPlayback),
    waiting(post, "/api/videos/:video_id/toggle", "videos_toggle", none, kPlayback),
    waiting(get, "/api/pdfs/pgm-layers", "pdfs_pgm_layers", none, kPlayback),
    waiting(get, "/api/orvane/layers", "orvane_layers", none, kPlayback),
    waiting(get, "/api/orvane/pgm-layers", "orvane_pgm_layers", none, kPlayback),
    waiting(post, "/api/orvane/screens/:screen_id/next", "orvane_screen_next", none, kPlayback),
    waiting(post, "/api/orvane/screens/:screen_id/prev", "orvane_screen_prev", none, kPlayback),
    waiting(post, "/api/orvane/layers/:layer_ref/next", "orvane_layer_next", none, kPlayback),
    waiting(post, "/api/orvane/layers/:layer_ref/prev", "orvane_layer_prev", none, kPlayback),
    waiting(get, "/api/timers/layers", "timers_layers", none, kPlayback),
    waiting(get, "/api/timers/pgm-layers", "timers_pgm_layers", none, kPlayback),
    waiting(post, "/api/timers/control", "timers_control", json, kPlayback),
};

}  // namespace

std::span<const Route> route_table() { return kRoutes; }

Router build_router() {
    Router router;
    for (std::size_t i = 0; i < kRoutes.size(); ++i) {
        router.add(kRoutes[i].method, kRoutes[i].path, i);
    }
    return router;
}

std::size_t body_limit(BodyUse use) { return use == BodyUse::upload ? kUploadBodyLimit : kJsonBodyLimit; }

HttpAnswer telemetry_video_playback_metrics(const RouteRequest& request) {
    std::vector<ipc::VideoPlaybackMetricsInfo> records;
    {
        auto metrics = request.state.media.video_playback_metrics.read();
        records.reserve(metrics->size());
        for (const auto& [video_id, record] : *metrics) {
            records.push_back(record);
        }
    }
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.video_id < b.video_id; });
    nlohmann::json list = nlohmann::json::array();
    for (const auto& record : records) {
        list.push_back(json::value_from_node(ipc::to_node(record)));
    }
    nlohmann::json answer{{"success", true}, {"count", records.size()}, {"video_playback_metrics", std::move(list)}};
    return json_answer(200, answer.dump());
}

}  // namespace webserver
