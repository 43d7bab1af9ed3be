#pragma once
// The engine's tick, run on the main thread: pace, test for shutdown, take
// the request queues at their fixed points, advance the switcher, render the
// main screen, publish the shared surfaces and the status. Every stage logs
// and absorbs its own failures; only a shutdown ends the loop.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "engine_state/engine_state.hpp"
#include "frame_loop/frame_pacing.hpp"
#include "config/startup_switches.hpp"

namespace metal_engine {
class MetalEngine;
namespace video {
class DecoderThreads;
}
}

namespace screen_assembly {
class AsyncBlitLanes;
}

namespace engine {

// Raised only by the signal thread; the "engine.shutdown" command sets the
// state's own flag instead. The frame loop ends on either.
inline std::atomic<bool> SHUTDOWN_REQUESTED{false};

bool any_shutdown_requested(const EngineState& state);

// ORVANE_DISPLAYLINK_MASTER_TIMING, as the start-up reads it.
bool display_refresh_pacing_from(const char* value);

class LoopMedia;
class VideoRequestStage;
class MainScreenRender;
class MainPreviewStreams;
class AtlasPreviewStream;
class TelemetryPublication;
class ViewportCaptureStage;
class LayerMediaSync;
class MediaCleanup;

// The loop's state for its whole life; built by the start-up, which keeps
// the engine state and the renderer for the clean-up afterwards, and the
// owner of the decoder threads, which outlives both the loop and the renderer.
struct FrameLoopContext {
    FrameLoopContext(EngineState& state, metal_engine::MetalEngine& renderer,
                     metal_engine::video::DecoderThreads& decoder_threads, bool display_refresh_pacing,
                     const StartupSwitches& switches = {});
    ~FrameLoopContext();
    FrameLoopContext(const FrameLoopContext&) = delete;
    FrameLoopContext& operator=(const FrameLoopContext&) = delete;

    EngineState& engine_state;
    metal_engine::MetalEngine& renderer;
    bool display_refresh_pacing;
    PacingState pacing;
    bool outputs_restored = false;
    std::uint64_t rendered_frame_count = 0;
    // The GPU copy lanes the screen-assembly stages share, limited by the
    // start-up's switches.
    std::unique_ptr<screen_assembly::AsyncBlitLanes> copy_lanes;
    std::unique_ptr<LoopMedia> media;
    std::unique_ptr<VideoRequestStage> video_requests;
    std::unique_ptr<MainScreenRender> main_screen;
    std::unique_ptr<MainPreviewStreams> main_previews;
    std::unique_ptr<AtlasPreviewStream> atlas;
    std::unique_ptr<TelemetryPublication> telemetry;
    std::unique_ptr<ViewportCaptureStage> captures;
    std::unique_ptr<LayerMediaSync> layer_media;
    std::unique_ptr<MediaCleanup> media_cleanup;
    // Where the operator lines of the switcher go: the engine log at info.
    std::unique_ptr<std::ostream> diagnostics;
};

// Returns once a shutdown is requested.
void run_frame_loop(FrameLoopContext& context);

}  // namespace engine
