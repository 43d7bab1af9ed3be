#pragma once

#include "metal_engine/renderer_switches.hpp"
#include "settings/engine_options.hpp"

namespace engine {

// The compositor's switches from the environment, with the settings' render
// mode supplying defaults for the HDR-related variables: a variable the user
// or launcher already set is kept, and one present with an empty value counts
// as set. Logs the mode and, per default, whether it was applied or kept.
metal_engine::CompositorSwitches read_compositor_switches(settings::EngineRenderMode mode);

// The compositor's switches as above, with the renderer's own
// (OV_VIDEO_DISPLAY_FPS_HINT, OV_TEXT_RASTER_ASYNC).
metal_engine::RendererSwitches read_renderer_switches(settings::EngineRenderMode mode);

}  // namespace engine
