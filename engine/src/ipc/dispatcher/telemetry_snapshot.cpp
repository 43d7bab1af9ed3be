// "telemetry.subscribe": one snapshot of the engine's running state. The
// collector's figures and the composition size are copied first and their
// locks released before anything is sampled: the samplers lock the
// live-source managers and the output manager, and the audio route update
// walks the switcher, and the frame loop must not wait on any of that to
// record its next frame or apply a new composition size.
#include <algorithm>
#include <utility>

#include "engine_state/compositions.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/switcher_state.hpp"
#include "engine_state/system_sampling.hpp"
#include "engine_state/telemetry_status.hpp"
#include "engine_state/timelines_and_grids.hpp"
#include "ipc/dispatcher/handlers.hpp"

namespace ipc::dispatcher {

namespace {

CapabilitiesInfo capabilities_info(const engine::Capabilities& capabilities) {
    CapabilitiesInfo info;
    info.max_outputs = capabilities.max_outputs;
    info.max_layers = capabilities.max_layers;
    info.max_resolution = std::max(capabilities.max_width, capabilities.max_height);
    info.tier = capabilities.tier;
    return info;
}

}  // namespace

IpcResponse handle(const TelemetrySubscribe&, const Request& request) {
    TelemetryResponse snapshot;
    {
        const auto telemetry = request.status.telemetry.read();
        snapshot.fps = telemetry->fps;
        snapshot.frame_time_ms = telemetry->avg_frame_ms;
        snapshot.dropped_frames = telemetry->slow_frames;
        snapshot.backend = telemetry->backend;
        snapshot.adapter = telemetry->adapter;
        snapshot.output_count = telemetry->output_count;
    }
    {
        const auto size = request.compositions.composition_size.read();
        snapshot.composition_width = size->first;
        snapshot.composition_height = size->second;
    }
    snapshot.target_fps = *request.compositions.composition_fps.read();

    snapshot.audio_levels = engine::collect_audio_levels_for_layers(request.switching);
    snapshot.system_info = engine::collect_system_info_for_state(request.status, request.devices,
                                                                 snapshot.dropped_frames, snapshot.fps,
                                                                 snapshot.target_fps);
    snapshot.video_status = engine::video_status_list(request.media);
    snapshot.timeline_playback = engine::timeline_playback_status(*request.playback.timelines.read());
    snapshot.video_playback_metrics = engine::sorted_playback_metrics(request.media);
    {
        engine::LayerStatusLists layers = engine::layer_status_lists(*request.switching.switcher.read());
        snapshot.shader_status = std::move(layers.shader);
        snapshot.touch_status = std::move(layers.touch);
    }
    snapshot.capabilities = capabilities_info(request.status.capabilities);
    return snapshot;
}

}  // namespace ipc::dispatcher
