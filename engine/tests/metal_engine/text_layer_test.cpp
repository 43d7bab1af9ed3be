#include <cstdlib>

#include "engine_fixture.hpp"

namespace metal_engine::testing {
namespace {

using Clock = std::chrono::steady_clock;

TextConfig timeline_config(TimelineLoopMode mode) {
    TextConfig config;
    config.text = "hello";
    config.timeline = {true, 1.0f, 2.0f, 3.0f, 4.0f, mode, false};
    return config;
}

class TextLayerTest : public EngineTest {};

TEST_F(TextLayerTest, TimelineAlphaFollowsPreFadeFadeInHoldAndFadeOut) {
    const auto start = Clock::now();
    TextGenerator generator(engine().shared_device(), 64, 36, timeline_config(TimelineLoopMode::Once), start);
    for (const auto& [seconds, alpha] : {std::pair{0.5, 0.0f}, {2.0, 0.5f}, {5.0, 1.0f}, {7.0, 0.75f}, {10.5, 0.0f}}) {
        const auto at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        EXPECT_NEAR(generator.calculate_timeline_alpha(at), alpha, 1e-4) << seconds;
    }
    EXPECT_EQ(generator.timeline_state(), TimelineState::Finished);
}

TEST_F(TextLayerTest, TimelineRunsFromCreationAndRestartsOnTakeOnlyWhenAsked) {
    const auto start = Clock::now();
    auto config = timeline_config(TimelineLoopMode::Manual);
    TextGenerator plain(engine().shared_device(), 64, 36, config, start);
    config.timeline.trigger_on_take = true;
    TextGenerator triggered(engine().shared_device(), 64, 36, config, start);
    const auto later = start + std::chrono::seconds(5);
    EXPECT_EQ(plain.timeline_state(), TimelineState::Running);
    EXPECT_FLOAT_EQ(plain.calculate_timeline_alpha(later), 1.0f);
    plain.restart_timeline_on_take(later);
    triggered.restart_timeline_on_take(later);
    EXPECT_FLOAT_EQ(plain.calculate_timeline_alpha(later), 1.0f);
    EXPECT_FLOAT_EQ(triggered.calculate_timeline_alpha(later), 0.0f);  // back in its pre-fade
}

TEST_F(TextLayerTest, TypewriterShowsItsShareOfCharacters) {
    const auto start = Clock::now();
    TextConfig config;
    config.text = "abcdéfghij";  // ten characters, one of two bytes
    config.animation = {TextAnimation::Typewriter, {10.0f, 0.0f, 0.0f}};
    TextGenerator generator(engine().shared_device(), 64, 36, config, start);
    EXPECT_EQ(generator.build_render_snapshot(start + std::chrono::milliseconds(3500)).text, "abc");
    EXPECT_EQ(generator.build_render_snapshot(start + std::chrono::milliseconds(5500)).text, "abcdé");
}

TEST_F(TextLayerTest, RasterIsRedoneOnlyWhenWhatItShowsChanges) {
    const auto start = Clock::now();
    auto config = timeline_config(TimelineLoopMode::Manual);
    TextGenerator generator(engine().shared_device(), 64, 36, config, start);
    ASSERT_TRUE(generator.texture(start + std::chrono::seconds(5)));
    ASSERT_TRUE(generator.texture(start + std::chrono::milliseconds(5500)));  // still holding at alpha 1
    EXPECT_EQ(generator.raster_count(), 1u);
    generator.texture(start + std::chrono::seconds(8));  // fading out
    EXPECT_EQ(generator.raster_count(), 2u);
    generator.update_config(config);  // equal: nothing to redo
    generator.texture(start + std::chrono::seconds(8));
    EXPECT_EQ(generator.raster_count(), 2u);
}

TEST_F(TextLayerTest, TimerTexts) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::int64_t now = 1'700'000'000'000;
    EXPECT_EQ(build_timer_text("countdown", false, 0, false, false, true, false, 90.0f, 0.0f, false, "", "", now), "01:30");
    EXPECT_EQ(build_timer_text("countdown", true, now - 95'000, true, true, true, false, 90.0f, 0.0f, false, "", "", now),
              "-00:00:05");
    // 2023-11-14 is a Tuesday; 21:05 UTC.
    const std::int64_t evening = 1'699'995'900'000;
    EXPECT_EQ(build_timer_text("clock", false, 0, false, false, false, false, 0.0f, 0.0f, false, "", "", evening), "9:05 PM");
}

TEST_F(TextLayerTest, TextLayerGlyphsAreDrawnInsideItsBoxOnly) {
    engine().set_render_scope("text-scope");
    Layer layer;
    layer.id = "title";
    sources::Text text;
    text.text = "WWWW";
    text.font_family = "DejaVu Sans";
    text.font_size = 20.0f;
    text.text_color = {1, 1, 1, 1};
    text.alignment = "center";
    layer.source = text;
    layer.scale_x = 0.5f;
    layer.scale_y = 0.5f;
    engine().set_layers_dual({layer}, {});
    ASSERT_TRUE(engine().render_frame());
    const auto out = engine().get_composite_texture();
    const auto bytes = out->read_pixels();
    int ink_inside = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const int alpha = bytes[(y * kWidth + x) * 4 + 3];
            // The layer covers the middle half in both directions: 16..48 x 9..27.
            const bool in_box = x >= 16 && x < 48 && y >= 9 && y < 27;
            if (!in_box) {
                ASSERT_EQ(alpha, 0) << x << "," << y;
            } else if (alpha > 0) {
                ++ink_inside;
            }
        }
    }
    EXPECT_GT(ink_inside, 10);
}

TEST_F(TextLayerTest, UnknownFontFallsBackWithAWarning) {
    ::testing::internal::CaptureStdout();
    TextConfig config;
    config.text = "x";
    config.font_family = "NoSuch";
    TextGenerator generator(engine().shared_device(), 64, 36, config);
    EXPECT_TRUE(generator.texture());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Font 'NoSuch' not found, using system font"), std::string::npos) << out;
}

}  // namespace
}  // namespace metal_engine::testing
