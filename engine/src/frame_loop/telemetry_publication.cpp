#include "frame_loop/telemetry_publication.hpp"

#include <algorithm>
#include <cstdio>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/engine_state.hpp"
#include "engine_state/system_sampling.hpp"
#include "engine_state/telemetry_status.hpp"
#include "frame_loop/loop_media.hpp"
#include "ipc/protocol/ipc_event.hpp"

namespace engine {

namespace {

bool is_complete(const CachedVideoInfo& info) {
    return info.duration_seconds > 0.0 && info.fps > 0.0 && info.width_px != 0 && info.height_px != 0;
}

// Position and play state always; size, rate and duration only once known,
// so a clip that has not reported them yet keeps what the load cached.
void update_from(CachedVideoInfo& entry, const CachedVideoInfo& fresh) {
    entry.position_seconds = fresh.position_seconds;
    entry.playing = fresh.playing;
    entry.play_direction = fresh.play_direction;
    entry.playback_mode = fresh.playback_mode;
    entry.seek_in = fresh.seek_in;
    entry.seek_out = fresh.seek_out;
    if (fresh.duration_seconds > 0.0) entry.duration_seconds = fresh.duration_seconds;
    if (fresh.fps > 0.0) entry.fps = fresh.fps;
    if (fresh.width_px != 0) entry.width_px = fresh.width_px;
    if (fresh.height_px != 0) entry.height_px = fresh.height_px;
}

}  // namespace

TelemetryPublication::TelemetryPublication(Clock::time_point loop_start, std::uint32_t video_info_interval_ticks)
    : last_fps_sample_(loop_start),
      last_telemetry_(loop_start),
      video_info_interval_ticks_(video_info_interval_ticks) {}

void TelemetryPublication::refresh_video_info(MediaCaches& caches, const LoopMedia& media) {
    auto cache = caches.video_info_cache.write();
    for (const std::string& video_id : media.loaded_video_ids()) {
        const auto fresh = media.get_video_info(video_id);
        if (!fresh) {
            continue;
        }
        CachedVideoInfo& entry = (*cache)[video_id];
        update_from(entry, *fresh);
        if (is_complete(entry) && announced_ready_.insert(video_id).second) {
            char size[64];
            std::snprintf(size, sizeof size, "%.2fs, %ux%u", entry.duration_seconds, entry.width_px, entry.height_px);
            std::string line = "[macOS] Video ";
            line += video_id;
            line += " became ready: duration=";
            line += size;
            common::log_info(line);
        }
    }
    // Clips that were unloaded leave the cache with their decoders.
    std::erase_if(*cache, [&](const auto& entry) { return !media.is_loaded(entry.first); });
    std::erase_if(announced_ready_, [&](const std::string& id) { return !media.is_loaded(id); });
}

std::optional<double> TelemetryPublication::publish(EngineState& state, const LoopMedia& media,
                                                    Clock::time_point now, const MetricsRefresh& refresh_metrics) {
    ++video_info_tick_counter_;
    if (video_info_interval_ticks_ < 2 || video_info_tick_counter_ % video_info_interval_ticks_ == 0) {
        refresh_video_info(state.media, media);
    }

    std::optional<double> sampled_fps;
    if (now - last_fps_sample_ >= kFpsSampleInterval) {
        const double seconds = std::chrono::duration<double>(now - last_fps_sample_).count();
        const double fps = static_cast<double>(frames_since_publication_) / seconds;
        state.status.telemetry.write()->set_fps(fps);
        frames_since_publication_ = 0;
        last_fps_sample_ = now;
        sampled_fps = fps;
    }

    if (now - last_telemetry_ < kTelemetryInterval) {
        return sampled_fps;
    }
    last_telemetry_ = now;
    ipc::TelemetryUpdateEvent event;
    std::uint64_t slow_frames = 0;
    // Copied, not held: the samplers below take the managers' locks, and a
    // command's snapshot reads the collector meanwhile.
    {
        const auto telemetry = state.status.telemetry.read();
        event.fps = telemetry->fps;
        event.frame_time_ms = telemetry->avg_frame_ms;
        slow_frames = telemetry->slow_frames;
    }
    event.dropped_frames = slow_frames;
    event.backend = "Metal";
    event.video_status = video_status_list(state.media);
    event.timeline_playback = timeline_playback_status(*state.playback.timelines.read());
    {
        LayerStatusLists layers = layer_status_lists(*state.switching.switcher.read());
        event.shader_status = std::move(layers.shader);
        event.touch_status = std::move(layers.touch);
        event.user_effects_status = std::move(layers.user_effects);
    }
    const double target_fps = *state.compositions.composition_fps.read();
    event.target_fps = target_fps;
    if (refresh_metrics) refresh_metrics(state.media, target_fps);
    event.video_playback_metrics = sorted_playback_metrics(state.media);
    event.audio_levels = collect_audio_levels_for_layers(state.switching);
    event.system_info =
        collect_system_info_for_state(state.status, *state.devices, slow_frames, event.fps, target_fps);
    // No subscriber is fine: the event is simply dropped.
    state.status.event_tx.send(ipc::IpcEvent{std::move(event)});
    return sampled_fps;
}

}  // namespace engine
