#include <cstdlib>
#include <thread>
#include <tuple>

#include "engine_fixture.hpp"
#include "metal_engine/text_generator_store.hpp"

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

class TextLayerTest : public EngineTest {
protected:
    // Red, green, blue and alpha of the most opaque pixel of the composition:
    // a pixel inside a glyph, where the colour is not mixed with the background.
    static std::array<int, 4> most_opaque_pixel(const platform::gpu::TexturePtr& texture) {
        std::array<int, 4> best{0, 0, 0, -1};
        for (std::uint32_t y = 0; y < texture->height(); ++y) {
            for (std::uint32_t x = 0; x < texture->width(); ++x) {
                const auto p = pixel(texture, x, y);
                if (p[3] > best[3]) best = p;
            }
        }
        return best;
    }
};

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

Layer text_layer(std::string id, std::string words) {
    Layer layer;
    layer.id = std::move(id);
    sources::Text text;
    text.text = std::move(words);
    text.font_family = "DejaVu Sans";
    text.font_size = 20.0f;
    text.text_color = {1, 1, 1, 1};
    text.background_color = {0, 0, 0, 0};
    layer.source = text;
    return layer;
}

// A generator outlives the frames without its layer by two seconds, so a
// layer that comes back after a short cut finds its raster.
TEST_F(TextLayerTest, UnusedGeneratorsAreDroppedTwoSecondsAfterTheirLastFrame) {
    Layer timer;
    timer.id = "clock";
    timer.source = sources::Timer{};
    engine().set_layers_dual({text_layer("title", "Hi")}, {timer});
    ASSERT_TRUE(render_at(10.0));
    const std::vector<std::string> keys{"text:main:pgm:title", "timer:main:pvw:clock"};
    for (const auto& key : keys) ASSERT_TRUE(state().text_generators.contains(key)) << key;
    engine().set_layers_dual({}, {});
    struct Step {
        double seconds;
        bool kept;
    };
    for (const Step step : {Step{11.9, true}, Step{12.1, false}}) {
        ASSERT_TRUE(render_at(step.seconds));
        for (const auto& key : keys) {
            EXPECT_EQ(state().text_generators.contains(key), step.kept) << key << " at " << step.seconds;
            EXPECT_EQ(state().text_generator_last_used.contains(key), step.kept) << key << " at " << step.seconds;
        }
    }
}

TEST(TextRasterSizeTest, TheLayersShareOfTheCompositionWithinItsLimits) {
    struct Case {
        std::uint32_t width, height;
        float scale_x, scale_y;
        std::pair<std::uint32_t, std::uint32_t> expected;
    };
    for (const auto& c : {Case{3840, 2160, 1.0f, 1.0f, {1920, 1080}}, Case{1920, 1080, 0.001f, 0.001f, {64, 64}},
                          Case{1920, 1080, -0.5f, -0.5f, {960, 540}}, Case{1920, 1080, 0.0f, 2.0f, {64, 1080}},
                          Case{40, 20, 1.0f, 1.0f, {40, 20}}, Case{0, 0, 1.0f, 1.0f, {1, 1}}}) {
        EXPECT_EQ(text_render_target_size_for_layer(c.width, c.height, c.scale_x, c.scale_y), c.expected)
            << c.width << "x" << c.height << " at " << c.scale_x << "," << c.scale_y;
    }
}

TEST(TextSettingNamesTest, NamesMatchExactlyOrGiveTheDefault) {
    EXPECT_EQ(parse_font_weight("bold"), FontWeight::Bold);
    EXPECT_EQ(parse_font_weight("Bold"), FontWeight::Regular);
    EXPECT_EQ(parse_font_weight("thin"), FontWeight::Thin);
    EXPECT_EQ(parse_font_weight("black"), FontWeight::Black);
    EXPECT_EQ(parse_text_alignment("left"), TextAlignment::Left);
    EXPECT_EQ(parse_text_alignment("Left"), TextAlignment::Center);
    EXPECT_EQ(parse_text_alignment("justified"), TextAlignment::Justified);
    EXPECT_EQ(parse_vertical_alignment("bottom"), VerticalAlignment::Bottom);
    EXPECT_EQ(parse_vertical_alignment("middle"), VerticalAlignment::Center);
    EXPECT_EQ(parse_timeline_loop_mode("once"), TimelineLoopMode::Once);
    EXPECT_EQ(parse_timeline_loop_mode("loop"), TimelineLoopMode::Loop);
    EXPECT_EQ(parse_timeline_loop_mode("manual"), TimelineLoopMode::Manual);
}

// A stopped countdown of 20 s with warnings at 10 s and 3 s: the glyphs take
// the colour of the time left.
TEST_F(TextLayerTest, CountdownGlyphsTakeTheWarningColours) {
    struct Case {
        float elapsed;
        std::array<int, 4> ink;
    };
    for (const auto& c : {Case{9.0f, {255, 255, 255, 255}}, Case{10.0f, {255, 255, 0, 255}},
                          Case{17.0f, {255, 0, 0, 255}}, Case{25.0f, {255, 0, 0, 255}}}) {
        Layer layer;
        layer.id = "countdown";
        sources::Timer timer;
        timer.mode = "countdown";
        timer.duration_seconds = 20.0f;
        timer.elapsed_seconds = c.elapsed;
        timer.font_family = "DejaVu Sans";
        timer.font_size = 24.0f;
        timer.show_hours = false;
        timer.show_seconds = false;  // two digits: "00", "01"
        timer.padding = 0.0f;
        timer.line_spacing = 1.0f;
        timer.text_color = {1, 1, 1, 1};
        timer.warning_text_color = {1, 1, 0, 1};
        timer.critical_text_color = {1, 0, 0, 1};
        timer.background_color = {0, 0, 0, 0};
        timer.warning_colors_enabled = true;
        timer.warning_threshold_seconds = 10.0f;
        timer.critical_threshold_seconds = 3.0f;
        layer.source = timer;
        engine().set_layers_dual({layer}, {});
        ASSERT_TRUE(render_at(0.0));
        expect_pixel(most_opaque_pixel(engine().get_composite_texture()), c.ink, 2,
                     "elapsed " + std::to_string(c.elapsed));
    }
}

// With the raster worker on, the first frame hands the layout to the worker
// and later frames pick the raster up; the frame loop never lays text out.
TEST_F(TextLayerTest, AsynchronousRasterRunsOnTheWorker) {
    state().text_raster_async = true;
    engine().set_layers_dual({text_layer("async", "WWWW")}, {});
    ASSERT_TRUE(render_at(0.0));
    auto& generator = state().text_generators.at("text:main:pgm:async");
    EXPECT_TRUE(generator.job_in_flight()) << "the layout was not handed to the worker";
    // Glyphs, not the plain box shown meanwhile: some pixels of the layer
    // stay empty. Frames are drawn until the worker has answered.
    auto glyphs_shown = [] {
        const auto bytes = engine().get_composite_texture()->read_pixels();
        int inked = 0;
        int empty = 0;
        for (std::size_t i = 3; i < bytes.size(); i += 4) {
            if (bytes[i] > 200) ++inked;
            if (bytes[i] == 0) ++empty;
        }
        return inked > 0 && empty > 0;
    };
    bool shown = false;
    for (int frame = 0; frame < 1000 && !shown; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(render_at(0.0));
        shown = glyphs_shown();
    }
    state().text_raster_async = false;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(generator.job_in_flight());
}

// One generator per key, brought to each call's size and configuration;
// it rasterises again only when one of them changed.
TEST_F(TextLayerTest, TheStoreKeepsOneGeneratorPerKey) {
    TextGeneratorStore store;
    const auto now = at(0.0);
    TextConfig config;
    config.text = "A";
    config.font_family = "DejaVu Sans";
    auto& first = get_text_generator_with_key_from_store(store, engine().shared_device(), 0, 0, "text:main:pgm:a",
                                                         config, now, {});
    ASSERT_TRUE(first.texture(now));
    EXPECT_EQ((*first.texture(now))->width(), 1u) << "a zero size counts as 1";
    struct Step {
        std::uint32_t width;
        std::uint32_t height;
        std::string text;
        bool redrawn;
    };
    for (const auto& step : {Step{0, 0, "A", false}, Step{32, 16, "A", true}, Step{32, 16, "A", false},
                             Step{32, 16, "B", true}}) {
        const auto revision = first.revision();
        config.text = step.text;
        auto& again = get_text_generator_with_key_from_store(store, engine().shared_device(), step.width, step.height,
                                                             "text:main:pgm:a", config, now, {});
        EXPECT_EQ(&again, &first);
        EXPECT_EQ(again.revision() != revision, step.redrawn) << step.width << "x" << step.height << " " << step.text;
        again.texture(now);
    }
    EXPECT_EQ((*first.texture(now))->width(), 32u);
    get_text_generator_with_key_from_store(store, engine().shared_device(), 8, 8, "text:main:pvw:a", config, now, {});
    EXPECT_EQ(store.size(), 2u);

    sources::Timer timer;
    timer.mode = "countup";
    timer.elapsed_seconds = 65.0f;
    timer.show_hours = false;
    timer.font_family = "DejaVu Sans";
    const auto info = get_timer_texture_info_from_store(store, engine().shared_device(), 48, 24, "timer:main:pgm:t",
                                                        timer, kWallClockUnixMs, now, {});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 48u);
    EXPECT_EQ(info->height, 24u);
    const auto& timer_config = store.at("timer:main:pgm:t").config();
    EXPECT_EQ(timer_config.text, "01:05");
    EXPECT_FALSE(timer_config.timeline.enabled);
    EXPECT_TRUE(timer_config.timeline.trigger_on_take);
    EXPECT_EQ(timer_config.timeline.loop_mode, TimelineLoopMode::Manual);
    EXPECT_EQ(text_render_target_size(0, 5000), (std::pair<std::uint32_t, std::uint32_t>{1, 1080}));
}

}  // namespace
}  // namespace metal_engine::testing
