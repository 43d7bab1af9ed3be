#include "engine_fixture.hpp"

namespace metal_engine::testing {
namespace {

class FrameBlenderTest : public EngineTest {};

TEST_F(FrameBlenderTest, BlackToWhiteAtHalfIsMidGrey) {
    const auto black = make_texture(4, 4, [](auto, auto) { return std::array<std::uint8_t, 4>{0, 0, 0, 255}; });
    const auto white = make_texture(4, 4, [](auto, auto) { return std::array<std::uint8_t, 4>{255, 255, 255, 255}; });
    auto out = state().frame_blender->blend("clip", *black, *white, 0.5f, 0.0f);
    ASSERT_TRUE(out);
    const auto p = pixel(*out, 1, 1);
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_EQ(p[3], 255);
}

TEST_F(FrameBlenderTest, OutputFollowsAChangeOfFrameSize) {
    const auto small = make_texture(4, 4, [](auto, auto) { return std::array<std::uint8_t, 4>{0, 0, 0, 255}; });
    const auto large = make_texture(8, 6, [](auto, auto) { return std::array<std::uint8_t, 4>{0, 0, 0, 255}; });
    ASSERT_TRUE(state().frame_blender->blend("resized", *small, *small, 1.0f, 0.0f));
    auto out = state().frame_blender->blend("resized", *large, *large, 1.0f, 0.0f);
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)->width(), 8u);
    EXPECT_EQ((*out)->height(), 6u);
    state().frame_blender->cleanup_unused({});
    EXPECT_FALSE(state().frame_blender->output_for("resized"));
}

TEST(FrameBlendFactor, HoldSpeedAndTinyJumps) {
    struct Case {
        double since;
        double previous;
        double next;
        float speed;
        float hold;
        float expected;
    };
    for (const auto& c : std::vector<Case>{
             {0.25, 0.0, 1.0, 1.0f, 0.5f, 0.0f},   // inside the hold
             {0.75, 0.0, 1.0, 1.0f, 0.5f, 0.5f},
             {0.04, 0.0, 0.04, 0.5f, 0.0f, 0.5f},  // half speed doubles the span
             {0.5, 0.0, 1.0, 0.0f, 0.0f, 0.0f},    // stopped: previous frame stays
             {0.0, 0.0, 0.0005, 1.0f, 0.0f, 1.0f}, // no real jump
             {0.97, 0.0, 1.0, 1.0f, 2.0f, 0.4f},   // hold clamped to 0.95
         }) {
        EXPECT_NEAR(frame_blend_factor(c.since, c.previous, c.next, c.speed, c.hold), c.expected, 1e-4)
            << c.since << " " << c.speed << " " << c.hold;
    }
}

}  // namespace
}  // namespace metal_engine::testing
