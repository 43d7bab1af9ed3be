#include "screen_assembly/atlas_layout.hpp"

#include <algorithm>
#include <cmath>

#include "grid/runtime_ids.hpp"
#include "platform/gpu/gpu.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "timeline/runtime_ids.hpp"

namespace screen_assembly {

namespace {

std::uint32_t ceil_sqrt(std::size_t n) {
    auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(n)));
    while (static_cast<std::uint64_t>(root) * root < n) ++root;
    while (root > 0 && static_cast<std::uint64_t>(root - 1) * (root - 1) >= n) --root;
    return root;
}

std::uint32_t round_to_u32(double value) {
    if (!(value > 0.0)) return 0;
    return static_cast<std::uint32_t>(std::min(std::round(value), 4294967295.0));
}

// One axis of scale_atlas_layout: the position stays inside the new side and
// the length fills at most what is left of it.
void scale_axis(std::uint32_t& position, std::uint32_t& length, double factor, std::uint32_t side) {
    if (length == 0) {
        position = 0;
        return;
    }
    position = std::min(round_to_u32(static_cast<double>(position) * factor), side - 1);
    length = std::clamp(round_to_u32(static_cast<double>(length) * factor), 1U, side - position);
}

}  // namespace

bool is_atlas_eligible_screen_id(std::string_view screen_id) {
    if (!is_internal_preview_screen_id(screen_id)) return true;
    return timeline::is_timeline_preview_screen_id(screen_id) || grid::is_primary_grid_preview_screen_id(screen_id);
}

std::pair<std::uint32_t, std::uint32_t> atlas_cell_size(std::size_t screen_count) {
    if (screen_count <= 2) return {1280, 720};
    if (screen_count <= 5) return {1024, 576};
    return {852, 480};
}

std::optional<AtlasLayout> build_atlas_layout(std::span<const AtlasSourceFrame> frames, std::size_t screen_count) {
    if (frames.empty()) return std::nullopt;
    const auto [cell_width, cell_height] = atlas_cell_size(screen_count);
    const std::uint32_t columns = std::max(ceil_sqrt(frames.size()), 1U);
    const auto rows = static_cast<std::uint32_t>(std::max<std::size_t>((frames.size() + columns - 1) / columns, 1));
    AtlasLayout layout;
    layout.width = cell_width * columns;
    layout.height = cell_height * rows;
    const float cell_aspect = static_cast<float>(cell_width) / static_cast<float>(cell_height);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const AtlasSourceFrame& frame = frames[i];
        if (!frame.texture || frame.texture->width() == 0 || frame.texture->height() == 0) continue;
        const float aspect = static_cast<float>(frame.texture->width()) / static_cast<float>(frame.texture->height());
        std::uint32_t width = cell_width;
        std::uint32_t height = cell_height;
        if (aspect > cell_aspect) {
            height = std::max(round_to_u32(static_cast<float>(cell_width) / aspect), 1U);
        } else {
            width = std::max(round_to_u32(static_cast<float>(cell_height) * aspect), 1U);
        }
        const std::uint32_t column = static_cast<std::uint32_t>(i % columns);
        const std::uint32_t row = static_cast<std::uint32_t>(i / columns);
        const std::uint32_t x = column * cell_width + (cell_width > width ? (cell_width - width) / 2 : 0);
        const std::uint32_t y = row * cell_height + (cell_height > height ? (cell_height - height) / 2 : 0);
        layout.render_tiles.push_back({frame.texture, x, y, width, height});
        layout.config_tiles.push_back({frame.screen_id, frame.bus, x, y, width, height, frame.width, frame.height});
    }
    if (layout.render_tiles.empty()) return std::nullopt;
    return layout;
}

std::pair<std::uint32_t, std::uint32_t> fit_atlas_size_within_bounds(std::uint32_t width, std::uint32_t height,
                                                                     std::uint32_t max_width,
                                                                     std::uint32_t max_height) {
    const double w = std::max(width, 2U);
    const double h = std::max(height, 2U);
    const double scale = std::min({static_cast<double>(std::max(max_width, 2U)) / w,
                                   static_cast<double>(std::max(max_height, 2U)) / h, 1.0});
    const auto side = [scale](double length) {
        std::uint32_t fitted = std::max(round_to_u32(length * scale), 2U);
        if (fitted % 2 != 0) --fitted;
        return std::max(fitted, 2U);
    };
    return {side(w), side(h)};
}

AtlasLayout scale_atlas_layout(AtlasLayout layout, std::uint32_t width, std::uint32_t height) {
    if (layout.width == 0 || layout.height == 0 || width == 0 || height == 0 ||
        (layout.width == width && layout.height == height)) {
        return layout;
    }
    const double factor_x = static_cast<double>(width) / layout.width;
    const double factor_y = static_cast<double>(height) / layout.height;
    for (AtlasRenderTile& tile : layout.render_tiles) {
        scale_axis(tile.x, tile.width, factor_x, width);
        scale_axis(tile.y, tile.height, factor_y, height);
    }
    for (AtlasConfigTile& tile : layout.config_tiles) {
        scale_axis(tile.x, tile.width, factor_x, width);
        scale_axis(tile.y, tile.height, factor_y, height);
    }
    layout.width = width;
    layout.height = height;
    return layout;
}

}  // namespace screen_assembly
