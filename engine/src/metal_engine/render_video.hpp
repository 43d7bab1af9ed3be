#pragma once
// Video as the render pass sees it: a decoded picture already uploaded to
// textures, and the few decoder controls the frame pull and the restart
// reveal need. The decoders sit behind `RenderVideoSource`; they never touch
// GL themselves, the render thread uploads what they hand over.
#include <chrono>
#include <cstdint>
#include <optional>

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
};

// After a play, seek or cue the decoder needs a few frames to land on its
// target; until then its frames are held back (see the reveal decision).
struct PendingVideoRestart {
    using Clock = std::chrono::steady_clock;
    std::optional<double> last_source_timestamp;
    std::optional<std::uint64_t> last_source_identity;
    Clock::time_point armed_at;
    Clock::time_point reveal_deadline;
    Clock::time_point hard_deadline;
    double target_timestamp = 0.0;
    bool manual = false;
    bool cued = false;
    std::uint8_t stable_count = 0;
};

struct FrameJump {
    std::chrono::steady_clock::time_point at;
    double previous_timestamp = 0.0;
    double new_timestamp = 0.0;
    double fps = 0.0;
};

struct VideoRenderCadenceState {
    std::int8_t last_direction = 0;
    double frame_accumulator = 0.0;
    std::optional<std::chrono::steady_clock::time_point> last_decision;
};

// Keeps the previous clip's last frame on a layer until its new clip has
// produced a frame.
struct LayerVideoSwitchHold {
    std::optional<RenderVideoFrame> frame;
    std::string waiting_for;
    std::chrono::steady_clock::time_point created_at;
};

}  // namespace metal_engine
