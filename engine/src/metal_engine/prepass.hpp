#pragma once
// The first half of a frame: new video frames with the reveal rules after a
// restart, frame blending for slow-motion layers, stale upscale entries and
// the shader sources that need their own render before layers resolve.
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "metal_engine/layer.hpp"
#include "metal_engine/render_video.hpp"
#include "metal_engine/video_cadence.hpp"

namespace metal_engine {

struct RenderState;

// A finite value in 20..240, else 60. Not trimmed: " 50" is not a number here.
double parse_display_fps_hint(const char* value);

enum class RevealOutcome : std::uint8_t { Reveal, Drop, Keep };

// What the decoder reports that the reveal decision reads.
struct RevealInputs {
    double fps = 0.0;
    bool playing = false;
    std::int8_t direction = 1;
    double duration = 0.0;
    std::optional<double> seek_in;
    std::optional<double> seek_out;
    bool prores = false;
};

// Decides whether a frame that arrived while a restart is pending may be
// shown; updates the record's stability count. Logs the time-out warnings.
RevealOutcome decide_video_reveal(const std::string& video_id, PendingVideoRestart& restart,
                                  const RenderVideoFrame& frame, const RevealInputs& inputs,
                                  std::chrono::steady_clock::time_point now);

// Windows of 180 ms and 1200 ms for a manual start, else 350 ms and 2000 ms.
PendingVideoRestart make_pending_video_restart(bool manual_start, bool manual_reveal, double target,
                                               std::chrono::steady_clock::time_point now);
void arm_pending_video_restart(RenderState& engine, const std::string& video_id, bool manual_start,
                               bool manual_reveal, double target, std::chrono::steady_clock::time_point now);

// Blend factor of a video after a frame jump (1 without a jump worth blending).
float frame_blend_mix(const std::optional<FrameJump>& jump, float playback_speed, float blend_hold,
                      std::chrono::steady_clock::time_point now);

namespace prepass {
void pull_video_frames(RenderState& engine, std::chrono::steady_clock::time_point now);
void invalidate_texture_layer_upscales(RenderState& engine, const std::vector<Layer>& pgm,
                                       const std::vector<Layer>& pvw);
void blend_video_frames(RenderState& engine, const std::vector<Layer>& pgm, std::chrono::steady_clock::time_point now);
// ISF shader sources: no shader runtime is loaded in this build, so every
// shader layer reports its definition as not loaded and is skipped.
void render_shader_sources(RenderState& engine, const std::vector<Layer>& pgm, const std::vector<Layer>& pvw);
}  // namespace prepass

}  // namespace metal_engine
