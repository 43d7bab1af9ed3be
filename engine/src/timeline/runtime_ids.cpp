#include "timeline/runtime_ids.hpp"

#include "grid/grid_document.hpp"
#include "grid/runtime_ids.hpp"
#include "timeline/timeline_document.hpp"

namespace timeline {

std::optional<std::string> normalize_timeline_runtime_id(std::string_view timeline_ref) {
    return normalize_timeline_id(timeline_ref);
}

std::optional<std::string> timeline_ref_grid_runtime_id(std::string_view timeline_ref) {
    if (!grid::is_grid_ref(timeline_ref)) return std::nullopt;
    return grid::normalize_grid_runtime_id(grid::grid_id_from_ref(timeline_ref));
}

std::optional<std::string> sanitize_timeline_program_screen_suffix(std::string_view timeline_ref) {
    return grid::program_screen_suffix(normalize_timeline_runtime_id(timeline_ref), "timeline");
}

std::optional<std::string> timeline_program_screen_id_for_timeline(std::string_view timeline_ref) {
    return grid::program_screen_id(kTimelineProgramScreenPrefix, sanitize_timeline_program_screen_suffix(timeline_ref));
}

bool is_timeline_preview_screen_id(std::string_view screen_id) {
    return screen_id.starts_with(kTimelinePreviewScreenPrefix);
}

bool is_timeline_program_screen_id(std::string_view screen_id) {
    return screen_id.starts_with(kTimelineProgramScreenPrefix);
}

std::optional<std::string> timeline_runtime_layer_key(std::string_view screen_id, std::string_view bus,
                                                      std::string_view layer_id, std::string_view timeline_ref) {
    return grid::runtime_layer_key(screen_id, bus, layer_id, normalize_timeline_runtime_id(timeline_ref));
}

std::optional<std::string> grid_slot_timeline_runtime_key(std::string_view screen_id, std::string_view bus,
                                                          std::string_view host_layer_id, std::string_view grid_id,
                                                          std::string_view grid_layer_id, std::string_view slot_id,
                                                          std::string_view timeline_ref) {
    const auto grid = grid::normalize_grid_runtime_id(grid_id);
    const auto timeline = normalize_timeline_runtime_id(timeline_ref);
    if (!grid || !timeline) return std::nullopt;
    std::string key(screen_id);
    for (std::string_view part : {bus, host_layer_id, std::string_view(*grid), grid_layer_id, slot_id,
                                  std::string_view(*timeline)}) {
        key.append(":").append(part);
    }
    return key;
}

}  // namespace timeline
