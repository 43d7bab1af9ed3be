#include "screen_assembly/grid_playback.hpp"

#include "common/text.hpp"
#include "grid/runtime_ids.hpp"
#include "screen_assembly/layer_conversion.hpp"
#include "screen_assembly/renderer_access.hpp"

namespace grid {

namespace {

std::string_view trim(std::string_view text) { return common::trim_unicode_whitespace(text); }

}  // namespace

std::optional<metal_engine::LayerSourceType> grid_program_screen_source_for_grid(
    std::string_view grid_id, std::optional<std::string_view> screen_id) {
    auto program = grid_program_screen_id_for_grid(grid_id);
    if (!program) return std::nullopt;
    if (screen_id && common::ascii_equals_ignore_case(trim(*screen_id), trim(*program))) return std::nullopt;
    return metal_engine::sources::Screen{.source_screen_id = std::move(*program), .source_bus = "pgm"};
}

timeline::TimelineLayerOverrides grid_layer_overrides_for_resolved(const GridResolvedLayer& layer,
                                                                   const metal_engine::MetalEngine& /*renderer*/) {
    return layer.overrides;
}

SlotSource grid_resolved_source_to_metal(std::string_view /*grid_id*/, const GridResolvedLayer& layer,
                                         const metal_engine::MetalEngine& renderer, float& opacity_factor,
                                         bool /*all_videos*/) {
    // Slot videos play under engine-managed instance ids that the grid sync
    // assigns; until it does, a slot shows its media under the media's own id.
    if (const auto* video = layer.source.get_if<compositor::source_kinds::Video>()) {
        if (auto info = screen_assembly::renderer_video_info(renderer, video->video_id)) {
            opacity_factor = info->video_opacity;
        }
    }
    return {screen_assembly::switcher_source_to_metal(layer.source), grid_layer_overrides_for_resolved(layer, renderer)};
}

std::optional<std::string> grid_cut_fill_mask_runtime_layer_id(std::string_view host_layer_id,
                                                               std::string_view grid_id,
                                                               const std::vector<GridResolvedLayer>& layers,
                                                               std::string_view layer_id,
                                                               const std::optional<std::string>& mask_layer_id) {
    if (!mask_layer_id) return std::nullopt;
    const std::string_view mask = trim(*mask_layer_id);
    if (mask.empty() || common::ascii_equals_ignore_case(mask, trim(layer_id))) return std::nullopt;
    for (const GridResolvedLayer& candidate : layers) {
        if (!common::ascii_equals_ignore_case(candidate.layer_id, mask)) continue;
        std::string id = "__grd_mask__:";
        id.append(host_layer_id).append("::").append(grid_id).append("::").append(candidate.layer_id);
        return id;
    }
    return std::nullopt;
}

}  // namespace grid
