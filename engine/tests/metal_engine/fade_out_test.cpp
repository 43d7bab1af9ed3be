#include "engine_fixture.hpp"
#include "metal_engine/fade_outs.hpp"

namespace metal_engine::testing {
namespace {

constexpr Rgba kRed{1, 0, 0, 1};
constexpr Rgba kBlue{0, 0, 1, 1};
constexpr Rgba kGreen{0, 1, 0, 1};

Layer fading(Layer layer, float seconds) {
    layer.timeline_enabled = true;
    layer.timeline_fade_out = seconds;
    layer.timeline_loop_mode = "once";
    return layer;
}

class FadeOutTest : public EngineTest {};

// The take happens 10 s into the animation clock; frames are drawn for chosen
// instants after it, so each colour is exact however loaded the machine is.
TEST_F(FadeOutTest, TakenLayerFadesAboveTheProgrammeAndIsRemovedWhenDone) {
    engine().set_layers_dual({solid("base", kBlue)}, {});
    trigger_fadeout_on_take(state(), {{fading(solid("red", kRed), 100.0f), "main:pgm:red"}}, at(10.0));
    ASSERT_TRUE(state().fadeout_layers.contains("fadeout:main:red"));
    EXPECT_EQ(state().fadeout_layers.at("fadeout:main:red").timeline_key, "main:pgm_old:red");

    struct Frame {
        double seconds;
        std::array<int, 4> expected;
        int tolerance;
        const char* what;
    };
    const Frame frames[] = {
        {10.0, {255, 0, 0, 255}, 0, "fade just started"},
        {35.0, {191, 0, 64, 255}, 1, "a quarter of the way"},
        {60.0, {128, 0, 128, 255}, 1, "half way"},
    };
    for (const auto& frame : frames) {
        ASSERT_TRUE(render_at(frame.seconds)) << frame.what;
        expect_pixel(pixel(engine().get_composite_texture(), 10, 10), frame.expected, frame.tolerance, frame.what);
        EXPECT_TRUE(state().fadeout_layers.contains("fadeout:main:red")) << frame.what;
    }

    ASSERT_TRUE(render_at(110.0));
    expect_pixel(pixel(engine().get_composite_texture(), 10, 10), {0, 0, 255, 255}, 0, "finished");
    EXPECT_TRUE(state().fadeout_layers.empty());
}

TEST_F(FadeOutTest, FadeOutHoldsForItsWaitThenFalls) {
    engine().set_layers_dual({solid("base", kBlue)}, {});
    auto layer = fading(solid("red", kRed), 4.0f);
    layer.timeline_fade_out_wait = 2.0f;
    trigger_fadeout_on_take(state(), {{layer, "main:pgm:red"}}, at(0.0));
    for (const auto& [seconds, red] : {std::pair{1.9, 255}, {3.0, 191}, {4.0, 128}, {5.0, 64}}) {
        ASSERT_TRUE(render_at(seconds));
        const auto shown = pixel(engine().get_composite_texture(), 10, 10);
        EXPECT_NEAR(shown[0], red, 1) << seconds;
        EXPECT_NEAR(shown[2], 255 - red, 1) << seconds;
    }
    EXPECT_EQ(state().layer_timelines.at("main:pgm_old:red").state, LayerTimelineState::FadingOut);
    ASSERT_TRUE(render_at(6.0));
    EXPECT_TRUE(state().fadeout_layers.empty());
}

TEST_F(FadeOutTest, TakeMovesTheProgrammeTimelineAndFadesFromItsAlpha) {
    auto layer = fading(solid("a", kRed), 1.0f);
    // Half way through a 2 s fade in when the take comes.
    state().layer_timelines["main:pgm:a"] = LayerTimeline::make({true, "once", false, 0, 2.0f, 0, 0, 1.0f});
    state().layer_timelines["main:pgm:a"].play(at(0.0));
    trigger_fadeout_on_take(state(), {{layer, "main:pgm:a"}}, at(1.0));
    EXPECT_FALSE(state().layer_timelines.contains("main:pgm:a"));
    const auto& moved = state().layer_timelines.at("main:pgm_old:a");
    EXPECT_EQ(moved.state, LayerTimelineState::FadingOut);
    EXPECT_FLOAT_EQ(moved.base_alpha, 0.5f);
    ASSERT_TRUE(moved.fade_out_start_instant);
    EXPECT_EQ(*moved.fade_out_start_instant, at(1.0));

    // No fade-out time: the timeline still moves, nothing fades.
    auto still = solid("b", kRed);
    still.timeline_enabled = true;
    trigger_fadeout_on_take(state(), {{still, "main:pgm:b"}}, at(1.0));
    EXPECT_TRUE(state().layer_timelines.contains("main:pgm_old:b"));
    EXPECT_FALSE(state().fadeout_layers.contains("fadeout:main:b"));
}

TEST_F(FadeOutTest, FadingLayersDrawInZOrderAndOnlyInTheirScope) {
    engine().set_layers_dual({solid("base", kBlue)}, {});
    auto high = fading(solid("high", kGreen), 10.0f);
    high.z_order = 3;
    auto low = fading(solid("low", kRed), 10.0f);
    low.z_order = 1;
    trigger_fadeout_on_take(state(), {{high, "main:pgm:high"}, {low, "main:pgm:low"}}, at(0.0));
    ASSERT_TRUE(render_at(0.0));
    expect_pixel(pixel(engine().get_composite_texture(), 10, 10), {0, 255, 0, 255}, 2, "z 3 above z 1");

    engine().set_render_scope("other");
    ASSERT_TRUE(render_at(0.0));
    expect_pixel(pixel(engine().get_composite_texture(), 10, 10), {0, 0, 255, 255}, 0, "other scope");
}

TEST_F(FadeOutTest, PageFadeRunsPerSequenceAndSkipsInvisibleLayers) {
    auto page = solid("pdf", kRed);
    trigger_layer_fadeout_snapshot(state(), "main", "pgm", page, 0.5f, at(0.0));
    trigger_layer_fadeout_snapshot(state(), "main", "pgm", page, 0.5f, at(0.0));
    EXPECT_TRUE(state().fadeout_layers.contains("fadeout:main:pdf:1"));
    EXPECT_TRUE(state().fadeout_layers.contains("fadeout:main:pdf:2"));
    EXPECT_EQ(state().layer_timelines.at("main:pgm:pdf_fade:pdf:2").fade_out, 0.5f);
    page.opacity = 0.0f;
    trigger_layer_fadeout_snapshot(state(), "main", "pgm", page, 0.5f, at(0.0));
    EXPECT_EQ(state().pdf_fade_sequence, 2u);
}

TEST_F(FadeOutTest, DisplayLinkFadeKeepsItsSnapshotAndMediaRefsNameTheSources) {
    const auto frozen = filled({0, 255, 0, 255});
    state().orvane_display_textures["stream"] = frozen;
    Layer stream;
    stream.id = "s";
    stream.source = sources::OrvaneDisplay{"stream"};
    Layer clip;
    clip.id = "c";
    clip.source = sources::Video{"clip-1"};
    trigger_fadeout_on_take(state(), {{fading(stream, 10.0f), "main:pgm:s"}, {fading(clip, 10.0f), "main:pgm:c"}},
                            at(0.0));
    state().orvane_display_textures.clear();  // the stream stopped with the layer

    engine().set_layers_dual({solid("base", kBlue)}, {});
    ASSERT_TRUE(render_at(0.0));
    expect_pixel(pixel(engine().get_composite_texture(), 10, 10), {0, 255, 0, 255}, 2, "snapshot drawn");

    const auto refs = get_active_fadeout_media_refs(state());
    EXPECT_EQ(refs[0], (std::set<std::string>{"clip-1"}));
    EXPECT_EQ(refs[6], (std::set<std::string>{"stream"}));
}

TEST_F(FadeOutTest, FinishedFadesLeaveNoCopySnapshotOrTimelineInAnyScope) {
    state().orvane_display_textures["stream"] = filled({0, 255, 0, 255});
    Layer stream;
    stream.id = "s";
    stream.source = sources::OrvaneDisplay{"stream"};
    // A take fade on the rendered scope, one on a scope no longer rendered,
    // and a page fade there too.
    trigger_fadeout_on_take(state(), {{fading(stream, 1.0f), "main:pgm:s"}, {fading(solid("g", kRed), 2.0f), "gone:pgm:g"}},
                            at(0.0));
    trigger_layer_fadeout_snapshot(state(), "gone", "pgm", solid("pdf", kRed), 0.5f, at(0.0));
    ASSERT_EQ(state().fadeout_layers.size(), 3u);
    ASSERT_TRUE(state().fadeout_snapshots.contains("fadeout:main:s"));
    const std::vector<std::string> timelines{"main:pgm_old:s", "gone:pgm_old:g", "gone:pgm:pdf_fade:pdf:1"};
    for (const auto& key : timelines) ASSERT_TRUE(state().layer_timelines.contains(key)) << key;

    engine().set_layers_dual({solid("base", kBlue)}, {});
    ASSERT_TRUE(render_at(0.75));
    EXPECT_EQ(state().fadeout_layers.size(), 2u) << "only the page fade has finished";
    EXPECT_FALSE(state().layer_timelines.contains("gone:pgm:pdf_fade:pdf:1"));

    ASSERT_TRUE(render_at(2.5));
    EXPECT_TRUE(state().fadeout_layers.empty());
    EXPECT_TRUE(state().fadeout_snapshots.empty());
    for (const auto& key : timelines) EXPECT_FALSE(state().layer_timelines.contains(key)) << key;
    expect_pixel(pixel(engine().get_composite_texture(), 10, 10), {0, 0, 255, 255}, 0, "only the programme");
}

}  // namespace
}  // namespace metal_engine::testing
