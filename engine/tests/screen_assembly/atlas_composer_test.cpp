// The atlas drawn on the real GPU: each tile's picture scaled into its
// rectangle, black everywhere else.
#include "render_fixture.hpp"
#include "screen_assembly/async_blit.hpp"
#include "screen_assembly/atlas_composer.hpp"

namespace screen_assembly {
namespace {

using testing::RenderTest;

class AtlasComposerTest : public RenderTest {
protected:
    AsyncBlitLanes lanes{AsyncBlitLimits{}};
};

TEST_F(AtlasComposerTest, TilesLandInTheirRectanglesOverOpaqueBlack) {
    // Two tiles of a 2x2 grid of 16x8 cells; the second row's right cell stays empty.
    const auto red = filled({255, 0, 0, 255}, 4, 4);
    const auto green = filled({0, 255, 0, 255}, 8, 2);
    const std::vector<AtlasRenderTile> tiles = {
        {red, 4, 0, 8, 8},     // a square picture centred in the first cell
        {green, 16, 2, 16, 4}, // a wide one with bars above and below
        {green, 0, 8, 0, 8},   // a rectangle without width draws nothing
        {nullptr, 0, 8, 16, 8},
    };
    AtlasComposer composer;
    const auto composed = composer.compose(engine(), lanes, 32, 16, tiles, true);
    ASSERT_TRUE(composed) << composed.error();
    ASSERT_EQ((*composed)->width(), 32u);
    ASSERT_EQ((*composed)->height(), 16u);
    EXPECT_EQ((*composed)->format(), platform::gpu::PixelFormat::bgra8);
    expect_pixel(pixel(**composed, 8, 4), {255, 0, 0, 255}, 1, "red tile centre");
    expect_pixel(pixel(**composed, 1, 4), {0, 0, 0, 255}, 0, "bar left of the red tile");
    expect_pixel(pixel(**composed, 24, 4), {0, 255, 0, 255}, 1, "green tile centre");
    expect_pixel(pixel(**composed, 24, 0), {0, 0, 0, 255}, 0, "bar above the green tile");
    expect_pixel(pixel(**composed, 8, 12), {0, 0, 0, 255}, 0, "empty cell");
    expect_pixel(pixel(**composed, 24, 12), {0, 0, 0, 255}, 0, "empty cell");

    // The next atlas starts from black again, in the same texture while the size holds.
    const std::vector<AtlasRenderTile> only_green = {{green, 16, 2, 16, 4}};
    const auto again = composer.compose(engine(), lanes, 32, 16, only_green, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *composed);
    engine().metal_device().device().finish();
    expect_pixel(pixel(**again, 8, 4), {0, 0, 0, 255}, 0, "red is gone");
    const auto larger = composer.compose(engine(), lanes, 64, 32, only_green, true);
    ASSERT_TRUE(larger);
    EXPECT_EQ((*larger)->width(), 64u);
}

TEST_F(AtlasComposerTest, EmptySizeIsRefused) {
    AtlasComposer composer;
    const auto composed = composer.compose(engine(), lanes, 0, 16, {}, true);
    ASSERT_FALSE(composed);
    EXPECT_EQ(composed.error(), "invalid atlas size");
}

}  // namespace
}  // namespace screen_assembly
