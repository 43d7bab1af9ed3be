#pragma once
// Where each offered tile sits in the multiview atlas: one picture holding
// the program and preview of every watched screen in a grid of equal cells,
// each picture fitted into its cell with its aspect kept. The render tiles
// tell the composer what to draw; the config tiles tell the browser where to
// cut each screen out again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::gpu {
class Texture;
}

namespace screen_assembly {

// One tile offered to the atlas in a tick.
struct AtlasSourceFrame {
    std::string screen_id;
    std::string bus;  // "pgm" or "pvw"
    std::shared_ptr<platform::gpu::Texture> texture;
    // The screen's composition size: carried into the layout, never drawn.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct AtlasRenderTile {
    std::shared_ptr<platform::gpu::Texture> texture;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct AtlasConfigTile {
    std::string screen_id;
    std::string bus;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    bool operator==(const AtlasConfigTile&) const = default;
};

struct AtlasLayout {
    std::vector<AtlasRenderTile> render_tiles;
    std::vector<AtlasConfigTile> config_tiles;  // the same rectangles, in the same order
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Every screen except the internal previews; of those only the timeline
// previews and the primary grid previews.
bool is_atlas_eligible_screen_id(std::string_view screen_id);

// 1280x720 for up to 2 screens, 1024x576 for up to 5, else 852x480: the
// atlas grows with the screens while each cell shrinks.
std::pair<std::uint32_t, std::uint32_t> atlas_cell_size(std::size_t screen_count);

// A near-square grid of cells in frame order; a frame whose texture has a
// zero side leaves its cell empty. None when no tile results.
std::optional<AtlasLayout> build_atlas_layout(std::span<const AtlasSourceFrame> frames, std::size_t screen_count);

// Scaled down (never up) to fit the bounds, each side even and at least 2.
std::pair<std::uint32_t, std::uint32_t> fit_atlas_size_within_bounds(std::uint32_t width, std::uint32_t height,
                                                                     std::uint32_t max_width,
                                                                     std::uint32_t max_height);

// Every rectangle scaled to the new size and kept inside it.
AtlasLayout scale_atlas_layout(AtlasLayout layout, std::uint32_t width, std::uint32_t height);

}  // namespace screen_assembly
