// Where the atlas puts each screen's tile: grid, cell size, fitting and
// centring, the software cap and the rescaled rectangles.
#include <algorithm>
#include <ostream>
#include <vector>

#include "render_fixture.hpp"
#include "screen_assembly/atlas_layout.hpp"

namespace screen_assembly {
namespace {

using testing::RenderTest;

struct Rect {
    std::uint32_t x, y, width, height;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

struct LayoutCase {
    const char* name;
    // Texture sizes in frame order; {0, 0} offers a frame without a picture.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> textures;
    std::size_t screen_count;
    std::uint32_t atlas_width, atlas_height;
    std::vector<Rect> tiles;
};

class AtlasLayoutTest : public RenderTest {};

TEST_F(AtlasLayoutTest, TilesFillANearSquareGridOfFittedCentredPictures) {
    const std::vector<LayoutCase> cases = {
        {"two screens, both buses: 2x2 cells of 1280x720",
         {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}},
         2, 2560, 1440,
         {{0, 0, 1280, 720}, {1280, 0, 1280, 720}, {0, 720, 1280, 720}, {1280, 720, 1280, 720}}},
        {"a 4:3 picture is drawn 960x720, centred",
         {{1024, 768}},
         1, 1280, 720,
         {{160, 0, 960, 720}}},
        {"a picture wider than its cell gets bars above and below",
         {{1280, 360}},
         1, 1280, 720,
         {{0, 180, 1280, 360}}},
        {"three tiles take 2x2 cells and leave the last one empty",
         {{1920, 1080}, {1920, 1080}, {1920, 1080}},
         2, 2560, 1440,
         {{0, 0, 1280, 720}, {1280, 0, 1280, 720}, {0, 720, 1280, 720}}},
        {"a frame without a picture leaves its cell empty, the next keeps its own",
         {{1920, 1080}, {0, 0}, {1920, 1080}},
         2, 2560, 1440,
         {{0, 0, 1280, 720}, {0, 720, 1280, 720}}},
        {"three to five screens use 1024x576 cells",
         {{1920, 1080}, {1920, 1080}},
         3, 2048, 576,
         {{0, 0, 1024, 576}, {1024, 0, 1024, 576}}},
        {"six screens and more use 852x480 cells",
         {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}},
         6, 2556, 960,
         {{0, 0, 852, 479}, {852, 0, 852, 479}, {1704, 0, 852, 479}, {0, 480, 852, 479}, {852, 480, 852, 479}}},
    };
    for (const LayoutCase& c : cases) {
        std::vector<AtlasSourceFrame> frames;
        for (std::size_t i = 0; i < c.textures.size(); ++i) {
            const auto [w, h] = c.textures[i];
            frames.push_back({"screen" + std::to_string(i), i % 2 == 0 ? "pgm" : "pvw",
                              w == 0 ? nullptr : make_texture(w, h, platform::gpu::PixelFormat::bgra8), 1920 + static_cast<std::uint32_t>(i), 1080});
        }
        const auto layout = build_atlas_layout(frames, c.screen_count);
        ASSERT_TRUE(layout.has_value()) << c.name;
        EXPECT_EQ(layout->width, c.atlas_width) << c.name;
        EXPECT_EQ(layout->height, c.atlas_height) << c.name;
        std::vector<Rect> drawn;
        for (const auto& tile : layout->render_tiles) drawn.push_back({tile.x, tile.y, tile.width, tile.height});
        EXPECT_EQ(drawn, c.tiles) << c.name;
        // The browser's rectangles are the drawn ones, named after the offered frames.
        ASSERT_EQ(layout->config_tiles.size(), layout->render_tiles.size()) << c.name;
        for (std::size_t i = 0; i < layout->config_tiles.size(); ++i) {
            const auto& config = layout->config_tiles[i];
            EXPECT_EQ((Rect{config.x, config.y, config.width, config.height}), drawn[i]) << c.name;
            const auto offered = std::find_if(frames.begin(), frames.end(),
                                              [&](const auto& f) { return f.screen_id == config.screen_id; });
            ASSERT_NE(offered, frames.end()) << c.name;
            EXPECT_EQ(config.bus, offered->bus) << c.name;
            EXPECT_EQ(config.source_width, offered->width) << c.name;
            EXPECT_EQ(layout->render_tiles[i].texture, offered->texture) << c.name;
        }
    }
}

TEST_F(AtlasLayoutTest, NoFramesOrNoPicturesGiveNoLayout) {
    EXPECT_FALSE(build_atlas_layout({}, 1).has_value());
    const std::vector<AtlasSourceFrame> empty = {{"main", "pgm", nullptr, 1920, 1080}};
    EXPECT_FALSE(build_atlas_layout(empty, 1).has_value());
}

TEST(AtlasSize, CellsShrinkAsScreensGrow) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(atlas_cell_size(0), (Size{1280, 720}));
    EXPECT_EQ(atlas_cell_size(2), (Size{1280, 720}));
    EXPECT_EQ(atlas_cell_size(3), (Size{1024, 576}));
    EXPECT_EQ(atlas_cell_size(5), (Size{1024, 576}));
    EXPECT_EQ(atlas_cell_size(6), (Size{852, 480}));
}

TEST(AtlasSize, FittingScalesDownOnlyToEvenSides) {
    struct Case {
        std::uint32_t width, height, max_width, max_height, fitted_width, fitted_height;
    };
    const Case cases[] = {
        {2560, 1440, 1280, 720, 1280, 720},   // the default software cap halves a 2x2 atlas
        {1280, 720, 1280, 720, 1280, 720},    // already inside
        {640, 360, 1280, 720, 640, 360},      // never scaled up
        {2556, 960, 1280, 720, 1280, 480},    // width decides; 480.75 rounds to 481, odd, lowered
        {2560, 2880, 1280, 720, 640, 720},    // height decides
        {3, 1, 1280, 720, 2, 2},              // sides of at least 2, even
        {4000, 4000, 0, 0, 2, 2},             // empty bounds count as 2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_atlas_size_within_bounds(c.width, c.height, c.max_width, c.max_height),
                  (std::pair{c.fitted_width, c.fitted_height}))
            << c.width << "x" << c.height << " within " << c.max_width << "x" << c.max_height;
    }
}

TEST(AtlasSize, ScaledRectanglesRoundAndStayInside) {
    AtlasLayout layout;
    layout.width = 2560;
    layout.height = 1440;
    layout.config_tiles = {
        {"main", "pgm", 0, 0, 1280, 720, 1920, 1080},
        {"main", "pvw", 1441, 721, 1119, 719, 1920, 1080},  // halves round up to the far edge
        {"s2", "pgm", 2559, 1439, 1, 1, 0, 0},              // a last pixel keeps one pixel
        {"s3", "pgm", 100, 100, 0, 50, 0, 0},               // a zero width stays (0, 0) across
    };
    layout.render_tiles.resize(layout.config_tiles.size());
    for (std::size_t i = 0; i < layout.config_tiles.size(); ++i) {
        const auto& t = layout.config_tiles[i];
        layout.render_tiles[i] = {nullptr, t.x, t.y, t.width, t.height};
    }
    const AtlasLayout scaled = scale_atlas_layout(layout, 1280, 720);
    EXPECT_EQ(scaled.width, 1280u);
    EXPECT_EQ(scaled.height, 720u);
    const std::vector<Rect> expected = {
        {0, 0, 640, 360}, {721, 361, 559, 359}, {1279, 719, 1, 1}, {0, 50, 0, 25}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& config = scaled.config_tiles[i];
        const auto& render = scaled.render_tiles[i];
        EXPECT_EQ((Rect{config.x, config.y, config.width, config.height}), expected[i]) << i;
        EXPECT_EQ((Rect{render.x, render.y, render.width, render.height}), expected[i]) << i;
    }
    // Same size, or an empty target: unchanged.
    EXPECT_EQ(scale_atlas_layout(layout, 2560, 1440).config_tiles, layout.config_tiles);
    EXPECT_EQ(scale_atlas_layout(layout, 0, 720).width, 2560u);
}

TEST(AtlasEligibility, InternalPreviewsOnlyWhenTimelineOrPrimaryGrid) {
    EXPECT_TRUE(is_atlas_eligible_screen_id("main"));
    EXPECT_TRUE(is_atlas_eligible_screen_id("multiviewer"));
    EXPECT_TRUE(is_atlas_eligible_screen_id("__timeline_preview_t1"));
    EXPECT_TRUE(is_atlas_eligible_screen_id("__grid_preview_g1"));
    EXPECT_FALSE(is_atlas_eligible_screen_id("__grid_preview_g1_thumb"));
}

}  // namespace
}  // namespace screen_assembly
