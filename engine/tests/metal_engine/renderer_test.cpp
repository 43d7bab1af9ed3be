#include "engine_fixture.hpp"
#include "metal_engine/renderer.hpp"

namespace metal_engine::testing {
namespace {

class RendererTest : public EngineTest {};

TEST_F(RendererTest, BlitFillsTheTargetUprightWithAlphaCopied) {
    auto renderer = MetalRenderer::create(engine().shared_device(), 8, 8);
    ASSERT_TRUE(renderer) << renderer.error();
    auto target = platform::gpu::Texture::create(engine().metal_device().device(), 8, 8, platform::gpu::PixelFormat::bgra8);
    ASSERT_TRUE(target);

    // Top row red, bottom row transparent: scaled 2x2 -> 8x8.
    const auto source = make_texture(2, 2, [](std::uint32_t, std::uint32_t y) {
        return y == 0 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    });
    (*renderer)->blit(*source, **target);
    expect_pixel(pixel(*target, 4, 0), {255, 0, 0, 255}, 0, "top edge clamps to the red row");
    expect_pixel(pixel(*target, 4, 7), {0, 0, 0, 0}, 0, "bottom stays transparent");
    const auto middle = pixel(*target, 4, 3);
    EXPECT_GT(middle[0], 100);  // linear filtering between the rows
    EXPECT_LT(middle[0], 255);

    const auto one = filled({0, 0, 255, 255}, 1, 1);
    (*renderer)->blit(*one, **target);
    expect_pixel(pixel(*target, 0, 0), {0, 0, 255, 255}, 0, "1x1 fills the corner");
    expect_pixel(pixel(*target, 7, 7), {0, 0, 255, 255}, 0, "1x1 fills the far corner");
}

}  // namespace
}  // namespace metal_engine::testing
