#pragma once
// The state a clip handle shares with its decoder thread, behind one mutex.
// Every access holds the lock for a short section.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "compositor/playback_mode.hpp"
#include "metal_engine/video/decoder_metrics.hpp"
#include "metal_engine/video/video_frame.hpp"

namespace metal_engine::video {

using compositor::PlaybackMode;

// How the reverse chunks of a ProRes clip were made: by prefetch workers
// (scheduled, delivered with frames, then consumed by the scheduler) or on
// the decoder thread when no prefetched chunk was ready.
struct ProResPrefetchCounts {
    std::uint64_t scheduled = 0;
    std::uint64_t delivered = 0;
    std::uint64_t consumed = 0;
    std::uint64_t sync_builds = 0;
};

struct DecoderState {
    std::optional<double> seek_in;
    std::optional<double> seek_out;
    DecoderPlaybackMetrics metrics;
    ProResPrefetchCounts prores_prefetch;
    std::optional<VideoFrame> current_frame;
    std::optional<VideoFrame> pending_frame;
    std::deque<VideoFrame> frame_queue;  // frames behind current_frame, oldest first
    compositor::PlaybackMode playback_mode = compositor::PlaybackMode::Loop;
    std::optional<MonotonicInstant> last_render_at;
    // A seek in flight: where to and when; cleared once a frame from the target arrives.
    std::optional<MonotonicInstant> seek_issued_at;
    std::optional<double> seek_target;
    // Why the clip could not be opened; the clip then shows no frames.
    std::optional<std::string> open_error;
    std::optional<MonotonicInstant> last_reposition_at;
    double current_time = 0.0;  // the clip's position in seconds
    double display_fps_hint = 60.0;
    double fps = 0.0;
    double duration = 0.0;
    float speed = 1.0f;
    float video_opacity = 1.0f;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool frame_ready = false;
    bool is_playing = false;
    bool loop_enabled = true;
    bool is_hap_source = false;
    bool is_prores_source = false;
    bool is_h26x_source = false;
    std::int8_t direction = 1;
};

// Any of the codec families whose newest frame always wins in the queue.
inline bool is_avf_codec_source(const DecoderState& state) {
    return state.is_hap_source || state.is_prores_source || state.is_h26x_source;
}

}  // namespace metal_engine::video
