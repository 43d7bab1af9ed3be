// Render targets, resizes and the shared surface of the compositors and the
// engine, headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include "support/process_probe.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"
#include "metal_engine/window/metal_window.hpp"
#include "platform/surface/shared_surface.hpp"
#include "surface_probe.hpp"

namespace metal_engine {
namespace {

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 36;
constexpr std::int64_t kWallClockUnixMs = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC

class CompositorTargets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Headless whatever the developer's session offers.
        ::unsetenv("DISPLAY");
        auto created = MetalEngine::create(kWidth, kHeight, std::chrono::steady_clock::now());
        ASSERT_TRUE(created) << created.error();
        engine_ = std::move(*created);
    }
    static void TearDownTestSuite() { engine_.reset(); }
    void TearDown() override {
        // Every test starts from the construction size.
        ASSERT_TRUE(engine_->resize(kWidth, kHeight));
    }
    static MetalEngine& engine() { return *engine_; }
    static RenderState& state() { return render_state(*engine_); }
    static std::unique_ptr<MetalEngine> engine_;
};
std::unique_ptr<MetalEngine> CompositorTargets::engine_;

Layer solid(std::string id, Rgba color, float x, float scale) {
    Layer layer;
    layer.id = std::move(id);
    layer.source = sources::Solid{color};
    layer.x = x;
    layer.scale_x = scale;
    return layer;
}

TEST_F(CompositorTargets, HeadlessEngineSharesItsCompositionWithAnotherProcess) {
    ASSERT_EQ(engine().composition_size(), std::pair(kWidth, kHeight));
    EXPECT_EQ(std::pair(state().encoder_width, state().encoder_height), std::pair(640u, 360u));
    // Red over the whole frame, green over its right half.
    engine().set_layers_dual({solid("red", {1, 0, 0, 1}, 0.0f, 1.0f), solid("green", {0, 1, 0, 1}, 0.5f, 0.5f)}, {});
    ASSERT_TRUE(engine().render_frame(engine().start_instant(), kWallClockUnixMs));
    auto& pgm = *state().pgm_compositor;
    pgm.flush_shared_surface();
    const auto id = pgm.get_iosurface_id();
    ASSERT_TRUE(id);
    EXPECT_FALSE(state().mix_compositor->get_iosurface_id()) << "the mix surface is never handed out";

    const auto composition = pgm.composite_texture()->read_pixels();
    for (const auto [x, y] : {std::pair<std::uint32_t, std::uint32_t>{4, 4}, {60, 30}}) {
        const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
        const auto seen = platform::surface::testing::read_surface_in_child(SURFACE_READER_HELPER, *id, x, y);
        ASSERT_TRUE(seen);
        EXPECT_EQ(*seen, "64 36 " + std::to_string(composition[at]) + " " + std::to_string(composition[at + 1]) + " " +
                             std::to_string(composition[at + 2]) + " " + std::to_string(composition[at + 3]));
    }
    // BGRA bytes: red on the left, green on the right.
    EXPECT_EQ(composition[(4 * kWidth + 4) * 4 + 2], 255);
    EXPECT_EQ(composition[(30 * kWidth + 60) * 4 + 1], 255);
}

TEST_F(CompositorTargets, FullResizeMakesNewTargetsAndSurfaceWithoutLeaking) {
    auto& pgm = *state().pgm_compositor;
    const std::weak_ptr<platform::gpu::Texture> old_composition = pgm.composite_texture();
    const std::weak_ptr<platform::gpu::Texture> old_preview = state().preview_texture;
    const auto old_id = pgm.get_iosurface_id();

    ASSERT_TRUE(engine().resize(3840, 2160));
    EXPECT_EQ(engine().composition_size(), std::pair(3840u, 2160u));
    EXPECT_EQ(std::pair(state().encoder_width, state().encoder_height), std::pair(1280u, 720u));
    for (auto* compositor : {state().pgm_compositor.get(), state().pvw_compositor.get(),
                             state().mix_compositor.get()}) {
        EXPECT_EQ(compositor->composite_texture()->width(), 3840u);
    }
    EXPECT_NE(pgm.get_iosurface_id(), old_id);
    // Nothing but the engine held the old textures: they are gone with their GL objects.
    EXPECT_TRUE(old_composition.expired());
    EXPECT_TRUE(old_preview.expired());
}

TEST_F(CompositorTargets, ZeroOrOversizedSizesAreRefusedAndTheOldTargetsKept) {
    const auto before = state().pgm_compositor->composite_texture();
    for (const auto [width, height] : {std::pair<std::uint32_t, std::uint32_t>{0, 720}, {1280, 0}, {1u << 20, 720}}) {
        EXPECT_FALSE(engine().resize(width, height));
        EXPECT_FALSE(engine().resize_offscreen(width, height));
        EXPECT_EQ(engine().composition_size(), std::pair(kWidth, kHeight));
        EXPECT_EQ(state().pgm_compositor->composite_texture(), before);
    }
    EXPECT_FALSE(state().pgm_compositor->resize(0, 10));
    EXPECT_EQ(state().pgm_compositor->composite_texture(), before);
}

TEST_F(CompositorTargets, OffscreenSizesReuseTheirTargetsAndKeepAtMostFour) {
    auto& pgm = *state().pgm_compositor;
    const auto surface_id = pgm.get_iosurface_id();
    ASSERT_TRUE(engine().resize_offscreen(32, 18));
    const auto small_target = pgm.composite_texture();
    const auto small_preview = state().preview_texture;
    ASSERT_TRUE(engine().resize_offscreen(48, 27));
    ASSERT_TRUE(engine().resize_offscreen(32, 18));
    EXPECT_EQ(pgm.composite_texture(), small_target);
    EXPECT_EQ(state().preview_texture, small_preview) << "a cached size allocates no new preview";
    EXPECT_EQ(pgm.get_iosurface_id(), surface_id) << "offscreen sizes leave the surface alone";

    for (std::uint32_t width : {16u, 20u, 24u}) ASSERT_TRUE(engine().resize_offscreen(width, 10));
    EXPECT_EQ(pgm.offscreen_target_count(), 1u) << "the fifth size empties the cache down to itself";
    EXPECT_EQ(state().offscreen_shader_targets.size(), 1u);
    EXPECT_EQ(state().offscreen_preview_textures.size(), 1u);
    EXPECT_EQ(pgm.inflight().size(), 0u) << "the cache is pruned only after the GPU finished";
}

TEST_F(CompositorTargets, WithoutADisplayTheEngineRunsOnWithAPlaceholder) {
    std::string text;
    {
        LogCapture log;
        ASSERT_TRUE(engine().ensure_dummy_window());
        ASSERT_TRUE(engine().ensure_dummy_window());
        text = log.text();
    }
    EXPECT_NE(text.find("Output windows are unavailable (no display server"), std::string::npos) << text;
    EXPECT_NE(text.find("[MetalEngine] ✓ Ensured main display window is transparent"), std::string::npos);
    ASSERT_EQ(state().windows.size(), 1u);
    EXPECT_FALSE(engine().has_window_for_screen(0)) << "the placeholder is nobody's display window";
    EXPECT_FALSE(engine().wait_for_display_refresh()) << "no timer: the loop paces itself";
    EXPECT_TRUE(engine().process_events());
    EXPECT_TRUE(engine().consume_closed_output_screens().empty());
    EXPECT_EQ(engine().create_display_output_window(0).error(), "Display index 0 is not available (0 display(s) connected)");
    EXPECT_EQ(MetalWindow::new_fullscreen(engine().window_system(), engine().shared_device(), 0).error(), "No screens available");
    EXPECT_TRUE(engine().present_to_windows_with_manager(*state().pgm_compositor->composite_texture(), nullptr));
    state().windows.clear();
}

TEST_F(CompositorTargets, GetCompositeFollowsTheTransition) {
    engine().set_layers_dual({solid("a", {1, 0, 0, 1}, 0, 1)}, {solid("b", {0, 0, 1, 1}, 0, 1)});
    struct Case {
        float blend;
        MetalCompositor* expected;
    };
    const Case cases[] = {{0.0f, state().pgm_compositor.get()},
                          {0.5f, state().mix_compositor.get()},
                          {1.0f, state().pvw_compositor.get()}};
    for (const auto& c : cases) {
        engine().set_transition_blend(c.blend);
        ASSERT_TRUE(engine().render_frame(engine().start_instant(), kWallClockUnixMs));
        EXPECT_EQ(engine().get_pgm_composite_texture(), c.expected->composite_texture()) << c.blend;
    }
    engine().set_transition_blend(0.0f);
}

}  // namespace
}  // namespace metal_engine
