// Frame pull pacing, the measured composition rate and the cadence statistics.
#include "metal_engine/video_cadence.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "metal_engine/render_state.hpp"

namespace metal_engine {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

bool finite(std::optional<double> value) {
    return value && std::isfinite(*value);
}

template <class T>
void add_saturating(T& counter, T amount = 1) {
    counter = counter > std::numeric_limits<T>::max() - amount ? std::numeric_limits<T>::max() : counter + amount;
}

double clip_rate_of(const RenderState& engine, const std::string& video_id) {
    const auto video = engine.videos.find(video_id);
    if (video == engine.videos.end() || !video->second) return 30.0;
    return std::max(video->second->fps(), 1.0);
}

}  // namespace

bool should_pull_video_frame_for_render(std::unordered_map<std::string, VideoRenderCadenceState>& states,
                                        const std::string& video_id, bool playing, bool shows_frame,
                                        std::optional<double> shown_timestamp, std::size_t queued_frame_count,
                                        std::optional<double> newest_queued_timestamp, double video_fps,
                                        double composition_fps, bool cadence_lock, std::int8_t direction,
                                        Clock::time_point now) {
    auto& state = states[video_id];
    const std::int8_t sign = direction < 0 ? -1 : 1;
    auto reset = [&] {
        state.pull_accumulator = 0.0;
        state.last_pull_at = now;
        return true;
    };
    if (state.last_direction != sign) {
        state.last_direction = sign;
        return reset();
    }
    const double clip_rate = std::max(video_fps, 1.0);
    const double composition_rate = std::max(composition_fps, 1.0);
    if (sign < 0 || !shows_frame || !playing) return reset();
    if (finite(shown_timestamp) && finite(newest_queued_timestamp)) {
        // A newest frame well before the shown one is a loop wrap or a jump back.
        const double tolerance = std::clamp(1.8 / clip_rate, 0.02, 0.12);
        if (*newest_queued_timestamp < *shown_timestamp - tolerance) return reset();
    }
    if (queued_frame_count > 1 || !cadence_lock || composition_rate / clip_rate < 1.15) return reset();
    const double elapsed = state.last_pull_at ? std::max(seconds(now - *state.last_pull_at), 0.0) : 1.0 / composition_rate;
    state.last_pull_at = now;
    state.pull_accumulator = std::clamp(state.pull_accumulator + elapsed * clip_rate, 0.0, 3.0);
    if (state.pull_accumulator >= 0.98) {
        state.pull_accumulator = std::max(state.pull_accumulator - 1.0, 0.0);
        return true;
    }
    return false;
}

void update_measured_composition_fps(RenderState& engine, Clock::time_point now) {
    if (!engine.last_composition_instant) {
        engine.last_composition_instant = now;
        return;
    }
    const double elapsed = std::max(seconds(now - *engine.last_composition_instant), 0.0);
    engine.last_composition_instant = now;
    if (elapsed <= 0.0001) return;
    const double instant_rate = std::clamp(1.0 / elapsed, 1.0, 240.0);
    engine.measured_composition_fps = engine.measured_composition_fps > 0.0
                                          ? 0.9 * engine.measured_composition_fps + 0.1 * instant_rate
                                          : instant_rate;
}

std::unordered_set<std::string> collect_active_video_ids_for_metrics(const RenderState& engine) {
    std::unordered_set<std::string> ids;
    auto add = [&](const Layer& layer) {
        if (const auto* video = std::get_if<sources::Video>(&layer.source)) ids.insert(video->video_id);
    };
    for (const auto& layer : engine.pgm_layers) add(layer);
    for (const auto& layer : engine.pvw_layers) add(layer);
    for (const auto& [key, entry] : engine.fadeout_layers) add(entry.layer);
    return ids;
}

void update_video_cadence_metrics(RenderState& engine, double composition_fps) {
    std::erase_if(engine.cadence_states, [&](const auto& entry) { return !engine.videos.contains(entry.first); });
    const double composition_rate = std::max(composition_fps, 1.0);
    for (const std::string& id : collect_active_video_ids_for_metrics(engine)) {
        const auto cached = engine.current_frames.find(id);
        if (cached == engine.current_frames.end() || !std::isfinite(cached->second.timestamp)) continue;
        const double timestamp = cached->second.timestamp;
        const double clip_rate = clip_rate_of(engine, id);
        const double expected_repeats = std::clamp(composition_rate / clip_rate, 1.0, 8.0);
        const double same_frame_tolerance = std::clamp(0.4 / clip_rate, 0.001, 0.04);
        auto& state = engine.cadence_states[id];
        if (!state.last_frame_timestamp) {
            state.last_frame_timestamp = timestamp;
            add_saturating(state.source_advances);
            continue;
        }
        const double step = std::abs(timestamp - *state.last_frame_timestamp);
        if (step <= same_frame_tolerance) {
            add_saturating(state.repeat_run_current);
            state.repeat_run_max = std::max(state.repeat_run_max, state.repeat_run_current);
            add_saturating(state.repeated_frames);
            continue;
        }
        const std::uint64_t hold = static_cast<std::uint64_t>(state.repeat_run_current) + 1;
        switch (hold) {
            case 1: add_saturating(state.interval_1); break;
            case 2: add_saturating(state.interval_2); break;
            case 3: add_saturating(state.interval_3); break;
            default: add_saturating(state.interval_4_plus); break;
        }
        state.jitter_sum_ms += std::abs(static_cast<double>(hold) - expected_repeats) / composition_rate * 1000.0;
        add_saturating(state.jitter_samples);
        if (static_cast<double>(hold) > expected_repeats + 0.75) add_saturating(state.stutter_events);
        if (step > 2.5 / clip_rate) add_saturating(state.stutter_events);
        state.repeat_run_current = 0;
        state.last_frame_timestamp = timestamp;
        add_saturating(state.source_advances);
    }
}

std::vector<VideoPlaybackMetrics> collect_video_playback_metrics(const RenderState& engine,
                                                                 double composition_fps_hint,
                                                                 std::uint64_t sampled_at_unix_ms) {
    const double measured =
        engine.measured_composition_fps > 0.0 ? engine.measured_composition_fps : composition_fps_hint;
    std::vector<VideoPlaybackMetrics> records;
    records.reserve(engine.videos.size());
    for (const auto& [id, video] : engine.videos) {
        VideoPlaybackMetrics record;
        if (video) {
            if (auto decoder = video->decoder_metrics_snapshot()) {
                static_cast<ipc::DecoderMetricsInfo&>(record) = *decoder;
            }
            record.media_fps = video->fps();
        }
        record.video_id = id;
        record.composition_fps_hint = composition_fps_hint;
        record.composition_fps_measured = measured;
        if (const auto cadence = engine.cadence_states.find(id); cadence != engine.cadence_states.end()) {
            const VideoRenderCadenceState& state = cadence->second;
            record.composition_repeated_frames = state.repeated_frames;
            record.composition_repeat_run_current = state.repeat_run_current;
            record.composition_repeat_run_max = state.repeat_run_max;
            record.composition_source_advances = state.source_advances;
            record.cadence_interval_1 = state.interval_1;
            record.cadence_interval_2 = state.interval_2;
            record.cadence_interval_3 = state.interval_3;
            record.cadence_interval_4_plus = state.interval_4_plus;
            if (state.jitter_samples > 0) {
                record.cadence_avg_jitter_ms = state.jitter_sum_ms / static_cast<double>(state.jitter_samples);
            }
            record.cadence_stutter_events = state.stutter_events;
        }
        record.sampled_at_unix_ms = sampled_at_unix_ms;
        records.push_back(std::move(record));
    }
    std::sort(records.begin(), records.end(),
              [](const VideoPlaybackMetrics& a, const VideoPlaybackMetrics& b) { return a.video_id < b.video_id; });
    return records;
}

}  // namespace metal_engine
