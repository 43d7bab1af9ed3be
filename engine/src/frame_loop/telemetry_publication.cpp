#include "frame_loop/telemetry_publication.hpp"

#include <algorithm>
#include <cstdio>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/compositions.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/media_caches.hpp"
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

void TelemetryPublication::publish(EngineStatus& engine_status, const Compositions& compositions, MediaCaches& caches,
                                   const LoopMedia& media, Clock::time_point now) {
    ++video_info_tick_counter_;
    if (video_info_interval_ticks_ < 2 || video_info_tick_counter_ % video_info_interval_ticks_ == 0) {
        refresh_video_info(caches, media);
    }

    if (now - last_fps_sample_ >= kFpsSampleInterval) {
        const double seconds = std::chrono::duration<double>(now - last_fps_sample_).count();
        const double fps = static_cast<double>(frames_since_publication_) / seconds;
        engine_status.telemetry.write()->set_fps(fps);
        frames_since_publication_ = 0;
        last_fps_sample_ = now;
    }

    if (now - last_telemetry_ < kTelemetryInterval) {
        return;
    }
    last_telemetry_ = now;
    ipc::TelemetryUpdateEvent event;
    std::uint64_t slow_frames = 0;
    {
        const auto telemetry = engine_status.telemetry.read();
        event.fps = telemetry->fps;
        event.frame_time_ms = telemetry->avg_frame_ms;
        slow_frames = telemetry->slow_frames;
    }
    event.dropped_frames = slow_frames;
    event.backend = "Metal";
    event.target_fps = *compositions.composition_fps.read();
    {
        const auto cache = caches.video_info_cache.read();
        for (const auto& [video_id, info] : *cache) {
            ipc::VideoStatusInfo status;
            status.video_id = video_id;
            status.current_time = info.position_seconds;
            status.duration = info.duration_seconds;
            status.is_playing = info.playing;
            status.play_direction = info.play_direction;
            status.playback_mode = info.playback_mode;
            event.video_status.push_back(std::move(status));
        }
    }
    ipc::SystemInfoIpc system;
    system.render_fps = event.fps;
    system.target_fps = event.target_fps;
    system.render_dropped_frames = slow_frames;
    event.system_info = std::move(system);
    // No subscriber is fine: the event is simply dropped.
    engine_status.event_tx.send(ipc::IpcEvent{std::move(event)});
}

}  // namespace engine
