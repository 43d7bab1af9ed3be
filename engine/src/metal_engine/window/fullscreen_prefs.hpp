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
// The file from XDG_CONFIG_HOME when it is an absolute path, else from HOME;
// none without either.
std::optional<std::filesystem::path> preferences_path(const std::optional<std::string>& config_home,
                                                      const std::optional<std::string>& home);
// Absent without a file, or when the file or the key is missing or not a boolean.
std::optional<bool> load_main_display_fullscreen_pref(const std::optional<std::filesystem::path>& file,
                                                      std::size_t display_index);
// Written to a temporary file and renamed over; failures are logged. Nothing
// without a file.
void save_main_display_fullscreen_pref(const std::optional<std::filesystem::path>& file, std::size_t display_index,
                                       bool full_screen);

}  // namespace metal_engine::window
