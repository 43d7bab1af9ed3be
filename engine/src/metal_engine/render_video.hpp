#pragma once
// Video as the render pass sees it: a decoded picture already uploaded to
// textures, and the few decoder controls the frame pull and the restart
// reveal need. The decoders sit behind `RenderVideoSource`; they never touch
// GL themselves, the render thread uploads what they hand over.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "compositor/playback_mode.hpp"
#include "ipc/protocol/decoder_metrics_info.hpp"

#include "metal_engine/compositor_layer.hpp"

namespace metal_engine {

struct RenderVideoFrame {
    platform::gpu::TexturePtr texture;  // single-plane picture
    platform::gpu::TexturePtr luma;     // bi-planar picture: both planes set
    platform::gpu::TexturePtr chroma;
    double timestamp = 0.0;  // presentation time, seconds
    std::optional<double> source_timestamp;
    std::optional<std::uint64_t> source_identity;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PrimariesCode primaries = PrimariesCode::Unknown;
    TransferCode transfer = TransferCode::Unknown;
    bool yuv_full_range = false;
    std::uint8_t yuv_bit_depth = 0;

    bool has_planes() const { return luma && chroma; }
};

class RenderVideoSource {
public:
    virtual ~RenderVideoSource() = default;
    virtual bool is_playing() const = 0;
    virtual double fps() const = 0;
    virtual std::int8_t direction() const = 0;
    virtual std::size_t queued_frame_count() const = 0;
    virtual std::optional<double> newest_queued_frame_timestamp() const = 0;
    virtual bool cadence_lock_enabled_for_render() const = 0;
    virtual std::optional<RenderVideoFrame> get_current_frame() = 0;
    virtual void set_display_fps_hint(double fps) = 0;
    virtual void set_video_visibility(bool visible) = 0;
    virtual void play() = 0;
    virtual float video_opacity() const = 0;
    virtual double duration() const = 0;
    virtual std::optional<double> seek_in() const = 0;
    virtual std::optional<double> seek_out() const = 0;
    virtual bool is_prores_source() const = 0;
    virtual bool is_dxv_source() const = 0;
    // Seconds; what the decoder reports as its playhead.
    virtual double current_time() const = 0;
    // The decoder's own counters, for decoders that keep them.
    virtual std::optional<ipc::DecoderMetricsInfo> decoder_metrics_snapshot() const = 0;
    // None from a source that has no playback mode of its own.
    virtual std::optional<compositor::PlaybackMode> playback_mode() const { return std::nullopt; }
};

// After a play, seek or cue the decoder needs a few frames to land on its
// target; until then its frames are held back (see the reveal decision).
struct PendingVideoRestart {
    using Clock = std::chrono::steady_clock;
    std::optional<double> seen_frame_timestamp;
    std::optional<std::uint64_t> seen_source_identity;
    Clock::time_point armed_at;
    Clock::time_point earliest_at;
    Clock::time_point deadline_at;
    double target_time = 0.0;
    // Armed by the manual start of a cued clip: shorter windows, and the
    // accepted frame makes the clip visible and playing.
    bool manual_start = false;
    bool manual_reveal = false;
    std::uint8_t seen_frames = 0;
};

struct FrameJump {
    std::chrono::steady_clock::time_point at;
    double previous_timestamp = 0.0;
    double new_timestamp = 0.0;
    double fps = 0.0;
};

// Per clip: when the next frame is due at the composition's rate, and how
// long each decoded frame stayed on screen. Counters saturate.
struct VideoRenderCadenceState {
    std::optional<double> last_frame_timestamp;
    std::optional<std::chrono::steady_clock::time_point> last_pull_at;
    std::uint64_t repeated_frames = 0;
    std::uint64_t source_advances = 0;
    std::uint64_t interval_1 = 0;
    std::uint64_t interval_2 = 0;
    std::uint64_t interval_3 = 0;
    std::uint64_t interval_4_plus = 0;
    double jitter_sum_ms = 0.0;
    std::uint64_t jitter_samples = 0;
    std::uint64_t stutter_events = 0;
    double pull_accumulator = 0.0;  // source frames due but not yet pulled, 0..3
    std::uint32_t repeat_run_current = 0;
    std::uint32_t repeat_run_max = 0;
    std::int8_t last_direction = 0;  // 0 before the first pull decision
};

// Keeps the previous clip's last frame on a layer until its new clip has
// produced a frame.
struct LayerVideoSwitchHold {
    RenderVideoFrame frame;
    std::string target_video_id;
    std::chrono::steady_clock::time_point held_since;
};

}  // namespace metal_engine
