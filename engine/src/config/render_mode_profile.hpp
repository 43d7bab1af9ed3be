#pragma once

#include "metal_engine/compositor_settings.hpp"
#include "settings/engine_options.hpp"

namespace engine {

// The compositor's switches from the environment, with the settings' render
// mode supplying defaults for the HDR-related variables: a variable the user
// or launcher already set is kept, and one present with an empty value counts
// as set. Logs the mode and, per default, whether it was applied or kept.
metal_engine::CompositorSwitches read_compositor_switches(settings::EngineRenderMode mode);

}  // namespace engine
