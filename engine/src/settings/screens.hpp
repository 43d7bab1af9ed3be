#pragma once
// Screen identifiers as the settings document stores them, the composition
// profile of a screen, the outputs grouped by the screen that feeds them, and
// the cleaning that the settings load and save apply to them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "settings/output_config.hpp"

namespace settings {

// Every rule trims the identifier first; case is ignored for ASCII letters
// only where noted, so "__GRID_PROGRAM_x" is an ordinary stored screen.
// Trimmed; "default" in any case becomes "main"; none when blank.
std::optional<std::string> canonical_screen_id(std::string_view id);
// Begins "__timeline_preview_" or "__grid_preview_" (case matters).
bool is_internal_preview_screen_id(std::string_view id);
// An internal preview, or begins "__timeline_program_" or "__grid_program_":
// such screens exist only while the engine runs and are never stored.
bool is_virtual_screen_id(std::string_view id);
// "multiviewer" in any case, or "multiviewer_" in any case and anything after.
bool is_multiviewer_screen_id(std::string_view id);

inline constexpr std::string_view kMainScreenId = "main";

// The key of one bus of one screen in the viewport switches and texture
// maps: the screen id, a colon and the bus, both exactly as given.
std::string viewport_bus_key(std::string_view screen_id, std::string_view bus);

// The PixelHue scene a bus name stands for: 4 for "pvw", "preview" or "4",
// 2 for "pgm", "program" or "2" (trimmed, any ASCII case), else the error a
// client is shown.
common::Result<std::uint32_t> pixelhue_scene_type_from_bus(std::string_view bus);

struct CompositionSettings {
    double target_fps = 60.0;
    std::uint32_t width = 1920;   // pixels
    std::uint32_t height = 1080;  // pixels
    bool operator==(const CompositionSettings&) const = default;
};

// The outputs fed by one switcher screen, in order.
struct ScreenOutputSettings {
    std::string screen_id;
    std::vector<OutputConfig> outputs;
    bool operator==(const ScreenOutputSettings&) const = default;
};

using ScreenCompositions = std::map<std::string, CompositionSettings>;
using ScreenLabels = std::map<std::string, std::string>;
// Grid key → (grid layer id → slot id that was active on it).
using GridActiveSlots = std::map<std::string, std::map<std::string, std::string>>;

std::vector<std::string> default_switcher_screens();  // ["main"]
ScreenLabels default_screen_labels();                 // {"main": "LED"}
ScreenCompositions default_screen_compositions();     // empty

// Width clamped to 640..16384, height to 360..16384.
std::pair<std::uint32_t, std::uint32_t> normalize_composition_dimensions(std::uint32_t width, std::uint32_t height);
// Clamped to 24..120 frames per second.
double normalize_global_composition_fps(double fps);

// Groups take the canonical id of their screen; blank ones are dropped with
// their outputs; a repeated screen's outputs join its first group, in order.
void merge_screen_output_settings(std::vector<ScreenOutputSettings>& groups);

// Keys become lower-case grid ids without ".grid"; ids are trimmed; blank
// pairs and grids left without pairs are dropped.
void sanitize_grid_last_session_active_slots(GridActiveSlots& slots);

// Trimmed; when the lower-cased text ends ".grid" those five characters go,
// the rest keeps its case.
std::string grid_id_from_filename(std::string_view file_name);

}  // namespace settings
