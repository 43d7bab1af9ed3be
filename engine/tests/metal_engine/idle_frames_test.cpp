// Frames with nothing to draw: a compositor whose target is already clear
// hands the GPU no batch, and one that drew before clears again.
#include "engine_fixture.hpp"
#include "metal_engine/metal_compositor.hpp"

namespace metal_engine::testing {
namespace {

class IdleFramesTest : public EngineTest {};

TEST_F(IdleFramesTest, OnlyFramesThatChangeTheTargetReachTheGpu) {
    auto created = MetalCompositor::create(engine().shared_device(), 16, 9);
    ASSERT_TRUE(created) << created.error();
    MetalCompositor& target = **created;
    target.set_shared_surface_enabled(false);

    const Rgba red{1, 0, 0, 1};
    CompositorLayer layer;
    layer.content = content::Solid{red};
    const std::array<int, 4> transparent{0, 0, 0, 0};
    const std::array<int, 4> drawn{static_cast<int>(red[0] * 255), static_cast<int>(red[1] * 255),
                                   static_cast<int>(red[2] * 255), static_cast<int>(red[3] * 255)};
    struct Step {
        const char* name;
        std::vector<CompositorLayer> layers;
        std::size_t batches;
        std::array<int, 4> centre;
    };
    const Step steps[] = {
        {"a new target is cleared once", {}, 1, transparent},
        {"a clear target with nothing to draw is left alone", {}, 0, transparent},
        {"and stays alone on the next frame", {}, 0, transparent},
        {"a layer is drawn", {layer}, 1, drawn},
        {"the empty frame after a drawn one clears it", {}, 1, transparent},
        {"and the one after that has nothing to do", {}, 0, transparent},
    };
    for (const Step& step : steps) {
        target.inflight().drain_all();
        auto texture = target.composite(step.layers, 0.0f);
        ASSERT_TRUE(texture) << step.name;
        EXPECT_EQ(target.inflight().size(), step.batches) << step.name;
        expect_pixel(pixel(*texture, 8, 4), step.centre, 0, step.name);
    }
}

}  // namespace
}  // namespace metal_engine::testing
