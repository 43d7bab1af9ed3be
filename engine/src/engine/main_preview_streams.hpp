#pragma once
// The main screen's program and preview as encoded streams for "/ws/h264".
// While a client watches "main", each bus is read back from the GPU and
// handed to its encoder at the preview frame rate; the newest encoded frame
// of each bus is left in the engine state and the stream clients are woken.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace metal_engine {
class MetalEngine;
}

namespace engine {

struct EngineState;

// Rounded, within 1..30; 30 when the rate is not a positive finite number.
std::uint32_t preview_stream_target_fps_from_composition(double fps);
// 4 Mbit/s from 921,600 pixels, 2.8 Mbit/s from 518,400, else 1.8 Mbit/s.
std::uint32_t preview_h264_bitrate(std::uint32_t width, std::uint32_t height);

// When the encoders are fed: at the preview rate, not at the loop's, so a
// 60 fps composition does not double the stream's bit rate. A late tick
// feeds once and the schedule restarts from it rather than bursting.
class PreviewFeedSchedule {
public:
    using Clock = std::chrono::steady_clock;
    bool due(Clock::time_point now, std::uint32_t fps);

private:
    std::optional<Clock::time_point> next_;
};

class MainPreviewStreams {
public:
    MainPreviewStreams();
    ~MainPreviewStreams();
    MainPreviewStreams(const MainPreviewStreams&) = delete;
    MainPreviewStreams& operator=(const MainPreviewStreams&) = delete;

    void run(EngineState& state, metal_engine::MetalEngine& renderer, std::chrono::steady_clock::time_point now);

private:
    struct Bus;
    bool keep_encoders(EngineState& state, bool wanted, std::pair<std::uint32_t, std::uint32_t> size,
                       std::uint32_t fps);

    std::unique_ptr<Bus> pgm_;
    std::unique_ptr<Bus> pvw_;
    std::pair<std::uint32_t, std::uint32_t> stream_size_{};
    std::uint32_t stream_fps_ = 0;
    PreviewFeedSchedule schedule_;
};

}  // namespace engine
