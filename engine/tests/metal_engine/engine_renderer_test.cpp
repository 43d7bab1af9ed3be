// The blit renderer the engine builds with itself.
#include "engine_fixture.hpp"

namespace metal_engine::testing {
namespace {

class EngineRendererTest : public EngineTest {};

TEST_F(EngineRendererTest, EngineKeepsAWorkingBlitRendererAtItsCreationSize) {
    ASSERT_TRUE(state().renderer);
    EXPECT_EQ(state().renderer->width(), kWidth);
    EXPECT_EQ(state().renderer->height(), kHeight);
    auto target = platform::gpu::Texture::create(engine().metal_device().device(), 4, 4, platform::gpu::PixelFormat::bgra8);
    ASSERT_TRUE(target);
    state().renderer->blit(*filled({0, 255, 0, 255}, 1, 1), **target);
    expect_pixel(pixel(*target, 3, 3), {0, 255, 0, 255}, 0, "one pixel fills the target");
}

}  // namespace
}  // namespace metal_engine::testing
