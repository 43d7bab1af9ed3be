#include "frame_loop/playback_metrics_publication.hpp"

#include "engine_state/media_caches.hpp"

namespace engine {

void publish_video_playback_metrics(MediaCaches& caches, const std::vector<metal_engine::VideoPlaybackMetrics>& records) {
    Map<ipc::VideoPlaybackMetricsInfo> published;
    for (const metal_engine::VideoPlaybackMetrics& record : records) {
        ipc::VideoPlaybackMetricsInfo info;
        static_cast<ipc::DecoderMetricsInfo&>(info) = record;
        info.video_id = record.video_id;
        info.media_fps = record.media_fps;
        info.composition_fps_hint = record.composition_fps_hint;
        info.composition_fps_measured = record.composition_fps_measured;
        info.composition_repeated_frames = record.composition_repeated_frames;
        info.composition_repeat_run_current = record.composition_repeat_run_current;
        info.composition_repeat_run_max = record.composition_repeat_run_max;
        info.composition_source_advances = record.composition_source_advances;
        info.cadence_interval_1 = record.cadence_interval_1;
        info.cadence_interval_2 = record.cadence_interval_2;
        info.cadence_interval_3 = record.cadence_interval_3;
        info.cadence_interval_4_plus = record.cadence_interval_4_plus;
        info.cadence_avg_jitter_ms = record.cadence_avg_jitter_ms;
        info.cadence_stutter_events = record.cadence_stutter_events;
        info.sampled_at_unix_ms = record.sampled_at_unix_ms;
        published.insert_or_assign(record.video_id, std::move(info));
    }
    *caches.video_playback_metrics.write() = std::move(published);
}

}  // namespace engine
