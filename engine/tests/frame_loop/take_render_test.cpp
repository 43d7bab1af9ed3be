// The take path of the frame loop with a real renderer: the switcher stage,
// the switcher's advance and the main screen render of a tick, each tick
// drawn for a chosen frame time, and the programme read back as pixels.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "frame_loop/loop_media.hpp"
#include "frame_loop/main_screen_render.hpp"
#include "frame_loop/switcher_requests.hpp"
#include "loop_fixture.hpp"
#include "screen_assembly/async_blit.hpp"
#include "switcher/switcher.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace src = compositor::source_kinds;

constexpr compositor::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr compositor::Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};

class TakeRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The renderer is shared by the binary's tests; what one leaves must
        // not reach the next.
        auto& kept = metal_engine::render_state(renderer());
        kept.text_generators.clear();
        kept.text_generator_last_used.clear();
        kept.layer_timelines.clear();
        kept.fadeout_layers.clear();
        *state->compositions.composition_size.write() = {64, 36};
    }

    static metal_engine::MetalEngine& renderer() { return engine_testing::shared_renderer(); }
    static Clock::time_point at(double seconds) {
        return renderer().start_instant() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    void set_bus(switcher::BusType bus, std::vector<switcher::Layer> layers) {
        state->switching.switcher.write()->get_screen("main")->get_bus(bus).layers = std::move(layers);
    }
    void queue(engine::SwitcherRequest::Kind kind, std::optional<std::uint64_t> duration_ms = std::nullopt,
               std::optional<switcher::TransitionType> transition = std::nullopt) {
        engine::SwitcherRequest request;
        request.kind = kind;
        request.screen_id = "main";
        request.duration_ms = duration_ms;
        request.transition = transition;
        state->requests.switcher_requests.push(request);
    }

    // The stages of one tick that a take goes through, for the frame time `seconds`.
    void tick(double seconds) {
        engine::apply_switcher_requests(*state, media, renderer(), at(seconds), diagnostics);
        engine::advance_switcher(state->switching, at(seconds), diagnostics);
        main_screen.prepare(*state, renderer());
        ASSERT_TRUE(main_screen.render(*state, renderer(), copy_lanes, at(seconds)));
    }
    // RGBA of the programme output at a pixel.
    static std::array<int, 4> programme_pixel(std::uint32_t x, std::uint32_t y) {
        const auto texture = renderer().get_composite_texture();
        const auto bytes = texture->read_pixels();
        const std::size_t i = (static_cast<std::size_t>(y) * texture->width() + x) * 4;
        return {bytes[i + 2], bytes[i + 1], bytes[i], bytes[i + 3]};
    }
    static void expect_pixel(std::array<int, 4> actual, std::array<int, 4> expected, int tolerance,
                             const std::string& what) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
    }

    std::unique_ptr<engine::EngineState> state = engine_testing::make_state();
    // Declared before the media, so it outlives the clips' handles.
    metal_engine::video::DecoderThreads decoder_threads;
    engine::LoopMedia media{metal_engine::video::default_video_decoder_factory(nullptr, decoder_threads), std::nullopt,
                            engine_testing::shared_renderer()};
    screen_assembly::AsyncBlitLanes copy_lanes{screen_assembly::AsyncBlitLimits{}};
    engine::MainScreenRender main_screen{engine::SharedSurfaceFileWriter{}};
    std::ostringstream diagnostics;
};

// A one-second crossfade from blue to red, taken at 10 s. Each bus is drawn
// at s = smooth(t): blue at 1 - s over the cleared mix, then red at s, with
// straight colours: (s, 0, (1 - s)^2) at alpha s + (1 - s)^2.
TEST_F(TakeRenderTest, CrossfadeFollowsTheTicksFrameTimes) {
    set_bus(switcher::BusType::pgm, {switcher::Layer::create("blue", 0, src::Solid{kBlue})});
    set_bus(switcher::BusType::pvw, {switcher::Layer::create("red", 0, src::Solid{kRed})});
    queue(engine::SwitcherRequest::Kind::take, 1000, switcher::TransitionType::crossfade);
    struct Frame {
        double seconds;
        std::array<int, 4> expected;
    };
    const Frame frames[] = {
        {10.0, {0, 0, 255, 255}},      // the take's own tick: nothing mixed yet
        {10.25, {40, 0, 182, 221}},    // s = 0.15625
        {10.5, {128, 0, 64, 191}},     // s = 0.5
        {10.75, {215, 0, 6, 221}},     // s = 0.84375
        {11.0, {255, 0, 0, 255}},      // done: the programme is a copy of the preview
    };
    for (const Frame& frame : frames) {
        tick(frame.seconds);
        expect_pixel(programme_pixel(32, 18), frame.expected, 2, "at " + std::to_string(frame.seconds) + " s");
    }
    const auto switcher = state->switching.switcher.read();
    const switcher::Screen* main = switcher->get_screen("main");
    EXPECT_FALSE(main->transition.active);
    ASSERT_EQ(main->pgm.layers.size(), 1u);
    EXPECT_EQ(main->pgm.layers[0].id, "red");
}

// A red card that fades in over 2 s from when its timeline starts; its
// letters are transparent, so each of its pixels shows the timeline alpha.
switcher::Layer card(std::string id, float x, bool trigger_on_take) {
    src::Text text;
    text.text = "title";
    text.font_family = "DejaVu Sans";
    text.font_size = 12.0f;
    text.text_color = {0.0f, 0.0f, 0.0f, 0.0f};
    text.background_color = kRed;
    text.timeline_enabled = true;
    text.timeline_fade_in = 2.0f;
    text.timeline_trigger_on_take = trigger_on_take;
    switcher::Layer layer = switcher::Layer::create(std::move(id), 1, text);
    layer.transform = {{x, 0.0f}, {0.5f, 1.0f}, 0.0f};
    return layer;
}

// Both cards are on air, copied to the preview, then taken again at 5 s: the
// one whose timeline fires on take fades in again, the other stays.
TEST_F(TakeRenderTest, TakeRestartsTheTextTimelineOfACardTakenAgain) {
    set_bus(switcher::BusType::pgm, {switcher::Layer::create("blue", 0, src::Solid{kBlue}),
                                     card("fires", -0.5f, true), card("stays", 0.5f, false)});
    // Each card's alpha (as 0..255) is read from how much of the blue below
    // it still shows; its red is compared only when the card is fully out or
    // in, since the text raster's colour is premultiplied.
    struct Frame {
        double seconds;
        int fires_alpha;
        int stays_alpha;
    };
    auto expect_card = [](std::array<int, 4> shown, int alpha, const std::string& what) {
        EXPECT_NEAR(shown[2], 255 - alpha, 2) << what;
        if (alpha == 0 || alpha == 255) expect_pixel(shown, {alpha, 0, 255 - alpha, 255}, 2, what);
    };
    auto check = [&](const Frame& frame) {
        tick(frame.seconds);
        const std::string what = "at " + std::to_string(frame.seconds) + " s";
        expect_card(programme_pixel(16, 18), frame.fires_alpha, "card that fires on take, " + what);
        expect_card(programme_pixel(48, 18), frame.stays_alpha, "card that does not, " + what);
    };
    check({0.0, 0, 0});
    check({1.0, 128, 128});
    queue(engine::SwitcherRequest::Kind::copy_pgm_to_pvw);
    check({3.0, 255, 255});
    queue(engine::SwitcherRequest::Kind::take, 0);
    for (const Frame& frame : {Frame{5.0, 0, 255}, Frame{6.0, 128, 255}, Frame{7.0, 255, 255}}) check(frame);
    EXPECT_NE(diagnostics.str().find("[Switcher] TAKE - Triggering fade-out for 0 PGM layers"), std::string::npos);
}

}  // namespace
