#pragma once
// How grids and the virtual screens that show them are named at run time:
// normalised grid ids, the program screen of a grid, the preview screens of
// the grid editor, and the key under which a grid playing on a layer is kept.
// Pure text functions: exact case, no trimming of screen ids.
#include <optional>
#include <string>
#include <string_view>

namespace grid {

inline constexpr std::string_view kGridProgramScreenPrefix = "__grid_program_";
inline constexpr std::string_view kGridPreviewScreenPrefix = "__grid_preview_";

std::optional<std::string> normalize_grid_runtime_id(std::string_view grid_id);

// The screen-id suffix of a normalised timeline or grid id: ASCII letters
// and digits lower-cased, "_" and "-" kept, anything else "_", runs of "_"
// collapsed, "_" trimmed from both ends, `empty_fallback` when nothing is
// left, at most 56 characters. None when there is no id.
std::optional<std::string> program_screen_suffix(const std::optional<std::string>& normalized_id,
                                                 std::string_view empty_fallback);
// The prefix followed by the suffix; none without a suffix.
std::optional<std::string> program_screen_id(std::string_view prefix, const std::optional<std::string>& suffix);
std::optional<std::string> sanitize_grid_program_screen_suffix(std::string_view grid_id);
std::optional<std::string> grid_program_screen_id_for_grid(std::string_view grid_id);

bool is_grid_preview_screen_id(std::string_view screen_id);
bool is_grid_thumbnail_capture_screen_id(std::string_view screen_id);
bool is_primary_grid_preview_screen_id(std::string_view screen_id);
bool is_grid_program_screen_id(std::string_view screen_id);

// screen id ":" bus ":" layer id ":" normalised id: the key under which a
// timeline or grid playing on a layer is kept; none without a normalised id.
std::optional<std::string> runtime_layer_key(std::string_view screen_id, std::string_view bus,
                                             std::string_view layer_id, const std::optional<std::string>& normalized_id);
// The key of a grid on a layer; none when the grid id does not normalise.
std::optional<std::string> grid_runtime_layer_key(std::string_view screen_id, std::string_view bus,
                                                  std::string_view layer_id, std::string_view grid_id);

}  // namespace grid
