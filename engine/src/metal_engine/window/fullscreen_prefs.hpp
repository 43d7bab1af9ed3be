#pragma once
// The main output window's full-screen choice per display index, kept in a
// small JSON preferences file so that it outlives the process:
// $XDG_CONFIG_HOME/orvane/engine-preferences.json (or ~/.config/orvane/…).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace metal_engine::window {

// "OrvaneMainOutputFullscreen_" followed by the index.
std::string main_display_fullscreen_pref_key(std::size_t display_index);
// None without a home folder.
std::optional<std::filesystem::path> preferences_path();
// Absent when the file or the key is missing or not a boolean.
std::optional<bool> load_main_display_fullscreen_pref(std::size_t display_index);
// Written to a temporary file and renamed over; failures are logged.
void save_main_display_fullscreen_pref(std::size_t display_index, bool full_screen);

}  // namespace metal_engine::window
