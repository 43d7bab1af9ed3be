#pragma once
// How timelines and the virtual screens that show them are named at run
// time: normalised timeline ids, the grid a timeline reference may name, the
// program screen of a timeline, editor preview screens, and the keys under
// which a timeline playing on a layer or in a grid slot is kept.
#include <optional>
#include <string>
#include <string_view>

namespace timeline {

inline constexpr std::string_view kTimelineProgramScreenPrefix = "__timeline_program_";
inline constexpr std::string_view kTimelinePreviewScreenPrefix = "__timeline_preview_";

std::optional<std::string> normalize_timeline_runtime_id(std::string_view timeline_ref);
// The normalised grid id of a "grid:" reference; none for any other reference.
std::optional<std::string> timeline_ref_grid_runtime_id(std::string_view timeline_ref);

std::optional<std::string> sanitize_timeline_program_screen_suffix(std::string_view timeline_ref);
std::optional<std::string> timeline_program_screen_id_for_timeline(std::string_view timeline_ref);

// Exact case, no trimming.
bool is_timeline_preview_screen_id(std::string_view screen_id);
bool is_timeline_program_screen_id(std::string_view screen_id);

// screen id ":" bus ":" layer id ":" normalised timeline id; none when the reference does not normalise.
std::optional<std::string> timeline_runtime_layer_key(std::string_view screen_id, std::string_view bus,
                                                      std::string_view layer_id, std::string_view timeline_ref);
// The seven parts of a timeline played by a grid slot, joined by ":".
std::optional<std::string> grid_slot_timeline_runtime_key(std::string_view screen_id, std::string_view bus,
                                                          std::string_view host_layer_id, std::string_view grid_id,
                                                          std::string_view grid_layer_id, std::string_view slot_id,
                                                          std::string_view timeline_ref);

}  // namespace timeline
