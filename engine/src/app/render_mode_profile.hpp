#pragma once

#include <string_view>

#include "settings/engine_options.hpp"

namespace engine {

// Turns the settings' render mode into defaults for the HDR-related
// environment switches that the renderer, decoders and encoders read when
// they start; a variable the user or launcher already set is kept. Call on
// the main thread before any other thread exists: setenv races with getenv.
void apply_engine_render_mode_profile(settings::EngineRenderMode mode);

// A variable present with an empty value counts as set and is kept.
void set_env_default_if_unset(const char* name, std::string_view value);

}  // namespace engine
