#pragma once
// The vocabulary of screen buses: the key that names one bus of one screen
// ("main:pgm"), the three bus names, and the classes of screen ids. The
// multiviewer and internal-preview tests are the settings module's; this adds
// the audio class and the bus helpers on top.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings/screens.hpp"

namespace screen_assembly {

inline constexpr std::string_view kMainScreenId = "main";
inline constexpr std::string_view kBusPgm = "pgm";
inline constexpr std::string_view kBusPvw = "pvw";
inline constexpr std::string_view kBusMix = "mix";

using settings::viewport_bus_key;
// Trimmed; "pvw" or "mix" in any ASCII case, else "pgm".
std::string_view normalize_screen_source_bus(std::string_view bus);
// "screen:bus[:…]" with a non-empty screen and a bus of "pgm" or "pvw" in any
// case (kept as written); both trimmed slices of the input.
std::optional<std::pair<std::string_view, std::string_view>> runtime_screen_bus_pair(std::string_view text);

using settings::is_internal_preview_screen_id;
using settings::is_multiviewer_screen_id;
// Internal previews, timeline and grid program screens and multiviewers:
// screens whose sound never reaches the mixer.
bool is_internal_audio_screen_id(std::string_view screen_id);

}  // namespace screen_assembly
