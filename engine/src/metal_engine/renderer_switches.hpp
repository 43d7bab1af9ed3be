#pragma once
// The renderer's part of the start-up's switches, handed to MetalEngine::create.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "metal_engine/compositor_settings.hpp"

namespace metal_engine {

struct RendererSwitches {
    CompositorSwitches compositor;
    // OV_VIDEO_DISPLAY_FPS_HINT through parse_display_fps_hint: the display
    // rate the decoders pace their frames for.
    double video_display_fps_hint = 60.0;
    // OV_TEXT_RASTER_ASYNC through parse_text_raster_async: text layers
    // rasterise on the worker instead of the render thread.
    bool text_raster_async = false;
    // OV_IMAGE_DECODE_WORKERS through image_decode_worker_count: the still
    // image decode threads the engine starts.
    std::size_t image_decode_workers = 2;
    // Where the main display window keeps its full-screen choice, from
    // XDG_CONFIG_HOME and HOME (window/fullscreen_prefs.hpp); none: not kept.
    std::optional<std::filesystem::path> window_preferences_file;

    bool operator==(const RendererSwitches&) const = default;
};

}  // namespace metal_engine
