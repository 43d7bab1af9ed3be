#include <cstdlib>
#include <tuple>

#include "engine_fixture.hpp"

namespace metal_engine::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Timelines and animations are driven by chosen instants, never by the clock.
constexpr Clock::time_point kStart{std::chrono::hours(1)};

TextConfig timeline_config(TimelineLoopMode mode) {
    TextConfig config;
    config.text = "hello";
    config.timeline = {true, 1.0f, 2.0f, 3.0f, 4.0f, mode, false};
    return config;
}

class TextLayerTest : public EngineTest {};

TEST_F(TextLayerTest, TimelineAlphaFollowsPreFadeFadeInHoldAndFadeOut) {
    const auto start = kStart;
    TextGenerator generator(engine().shared_device(), 64, 36, timeline_config(TimelineLoopMode::Once), start);
    for (const auto& [seconds, alpha] : {std::pair{0.5, 0.0f}, {2.0, 0.5f}, {5.0, 1.0f}, {7.0, 0.75f}, {10.5, 0.0f}}) {
        const auto at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        EXPECT_NEAR(generator.calculate_timeline_alpha(at), alpha, 1e-4) << seconds;
    }
    EXPECT_EQ(generator.timeline_state(), TimelineState::Finished);
}

TEST_F(TextLayerTest, TimelineRunsFromCreationAndRestartsOnTakeOnlyWhenAsked) {
    const auto start = kStart;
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
    const auto start = kStart;
    TextConfig config;
    config.text = "abcdéfghij";  // ten characters, one of two bytes
    config.animation = {TextAnimation::Typewriter, {10.0f, 0.0f, 0.0f}};
    TextGenerator generator(engine().shared_device(), 64, 36, config, start);
    EXPECT_EQ(generator.build_render_snapshot(start + std::chrono::milliseconds(3500)).text, "abc");
    EXPECT_EQ(generator.build_render_snapshot(start + std::chrono::milliseconds(5500)).text, "abcdé");
}

TEST_F(TextLayerTest, RasterIsRedoneOnlyWhenWhatItShowsChanges) {
    const auto start = kStart;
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

// The renderer reads no clock: a running countdown shows the wall clock the
// frame is drawn for, whatever the monotonic frame time.
TEST_F(TextLayerTest, RunningTimerShowsTheWallClockOfItsFrame) {
    Layer layer;
    layer.id = "countdown";
    sources::Timer timer;
    timer.mode = "countdown";
    timer.running = true;
    timer.reference_unix_ms = kWallClockUnixMs;
    timer.duration_seconds = 90.0f;
    timer.show_hours = false;
    layer.source = timer;
    engine().set_layers_dual({layer}, {});
    const auto shown = [] { return state().text_generators.at("timer:main:pgm:countdown").config().text; };
    const struct {
        double frame_seconds;
        std::int64_t wall_clock_after_start_ms;
        const char* text;
    } cases[] = {{0.0, 30'000, "01:00"}, {0.0, 45'000, "00:45"}, {20.0, 45'000, "00:45"}, {20.0, 89'000, "00:01"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(render_at(c.frame_seconds, true, kWallClockUnixMs + c.wall_clock_after_start_ms));
        EXPECT_EQ(shown(), c.text) << c.frame_seconds << " s, wall clock +" << c.wall_clock_after_start_ms << " ms";
    }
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
    ASSERT_TRUE(render_at(0.0));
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
    TextGenerator generator(engine().shared_device(), 64, 36, config, at(0.0));
    EXPECT_TRUE(generator.texture(at(0.0)));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Font 'NoSuch' not found, using system font"), std::string::npos) << out;
}

// A red card whose timeline fades it in over 2 s and fires on take; its
// letters are transparent so every pixel of it shows the timeline alpha.
Layer title_card(std::string id, float x) {
    Layer layer;
    layer.id = std::move(id);
    sources::Text text;
    text.text = "title";
    text.font_family = "DejaVu Sans";
    text.font_size = 12.0f;
    text.text_color = {0, 0, 0, 0};
    text.background_color = {1, 0, 0, 1};
    text.timeline_enabled = true;
    text.timeline_fade_in = 2.0f;
    text.timeline_trigger_on_take = true;
    layer.source = text;
    layer.x = x;
    layer.scale_x = 0.5f;
    return layer;
}

// The title is on both buses and is taken again; "outgoing" is only on the
// programme and leaves with the take.
TEST_F(TextLayerTest, TakeRestartsTheTimelinesOfTheLayersGoingToAirInItsScopeOnly) {
    const auto title = title_card("title", -0.5f);
    const auto outgoing = title_card("outgoing", 0.5f);
    engine().set_layers_dual({solid("blue", {0, 0, 1, 1}), title, outgoing}, {title});
    for (const char* scope : {"main", "other"}) {
        engine().set_render_scope(scope);
        ASSERT_TRUE(render_at(0.0)) << scope;  // the cards appear and start fading in
    }
    // Both screens are drawn at every instant, as the frame loop draws them.
    // A card's alpha (as 0..255) is read from how much of the blue below it
    // still shows; its red is compared only when the card is fully out or
    // in, since the text raster's colour is premultiplied.
    struct Frame {
        double seconds;
        int main_title_alpha;
        int main_outgoing_alpha;
        int other_alpha;  // both cards of the screen that was not taken
    };
    auto expect_card = [](std::array<int, 4> shown, int alpha, const std::string& what) {
        EXPECT_NEAR(shown[2], 255 - alpha, 2) << what;
        if (alpha == 0 || alpha == 255) expect_pixel(shown, {alpha, 0, 255 - alpha, 255}, 2, what);
    };
    auto check = [&](const Frame& frame) {
        for (const auto& [scope, title_alpha, outgoing_alpha] :
             {std::tuple{"main", frame.main_title_alpha, frame.main_outgoing_alpha},
              std::tuple{"other", frame.other_alpha, frame.other_alpha}}) {
            engine().set_render_scope(scope);
            ASSERT_TRUE(render_at(frame.seconds));
            const auto output = engine().get_composite_texture();
            const std::string what = std::string(scope) + " at " + std::to_string(frame.seconds) + " s";
            expect_card(pixel(output, 16, 18), title_alpha, "title, " + what);
            expect_card(pixel(output, 48, 18), outgoing_alpha, "outgoing, " + what);
        }
    };
    check({1.0, 128, 128, 128});
    check({3.0, 255, 255, 255});

    engine().restart_text_timelines_on_take("main", {"title"}, at(3.0));
    for (const Frame& frame : {Frame{3.0, 0, 255, 255}, Frame{4.0, 128, 255, 255}, Frame{5.0, 255, 255, 255}}) {
        check(frame);
    }
}

}  // namespace
}  // namespace metal_engine::testing
