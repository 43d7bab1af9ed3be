#pragma once
// How often a clip's frames are taken when the composition renders faster
// than the clip plays, the composition's measured rate, and the per-clip
// statistics of how long each decoded frame stayed on screen.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "metal_engine/playback_metrics.hpp"
#include "metal_engine/render_video.hpp"

namespace metal_engine {

struct RenderState;

// Whether the render should take a new frame from the video now; keeps the
// per-video cadence state that spreads a slow clip's frames over a faster
// composition. `shows_frame` is the may-be-paced flag: a frame is cached and
// no restart is pending.
bool should_pull_video_frame_for_render(std::unordered_map<std::string, VideoRenderCadenceState>& states,
                                        const std::string& video_id, bool playing, bool shows_frame,
                                        std::optional<double> shown_timestamp, std::size_t queued_frame_count,
                                        std::optional<double> newest_queued_timestamp, double video_fps,
                                        double composition_fps, bool cadence_lock, std::int8_t direction,
                                        std::chrono::steady_clock::time_point now);

// A smoothed rate from the time between renders that pull video.
void update_measured_composition_fps(RenderState& engine, std::chrono::steady_clock::time_point now);

// The videos of the programme, preview and fading-out layers.
std::unordered_set<std::string> collect_active_video_ids_for_metrics(const RenderState& engine);

// Counts, for each video on screen, whether its cached frame is new or shown again.
void update_video_cadence_metrics(RenderState& engine, double composition_fps);

// One record per loaded clip, sorted by id.
std::vector<VideoPlaybackMetrics> collect_video_playback_metrics(const RenderState& engine,
                                                                 double composition_fps_hint,
                                                                 std::uint64_t sampled_at_unix_ms);

}  // namespace metal_engine
