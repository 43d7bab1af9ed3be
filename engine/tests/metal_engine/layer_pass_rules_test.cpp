#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "metal_engine/layer_pass_rules.hpp"

namespace metal_engine {
namespace {

TEST(LayerPassRulesTest, FractionsPixelsEasingAndPulse) {
    struct Case {
        std::string name;
        float actual;
        float expected;
    };
    const std::vector<Case> cases{
        {"fraction of an empty size", fraction_of(5.0f, 0), 0.0f},
        {"fraction beyond the size", fraction_of(3000.0f, 1920), 1.0f},
        {"fraction inside", fraction_of(480.0f, 1920), 0.25f},
        {"half of 1080 in pixels", static_cast<float>(fraction_to_pixels(1080, 0.5f)), 540.0f},
        {"pixels of an empty size", static_cast<float>(fraction_to_pixels(0, 0.7f)), 0.0f},
        {"pixels of a fraction above 1", static_cast<float>(fraction_to_pixels(100, 1.5f)), 100.0f},
        {"pixels round to nearest", static_cast<float>(fraction_to_pixels(10, 0.26f)), 3.0f},
        {"ease below 0", ease(-1.0f), 0.0f},
        {"ease at the half", ease(0.5f), 0.5f},
        {"ease above 1", ease(2.0f), 1.0f},
        {"ease at a quarter", ease(0.25f), 0.15625f},
        {"pulse at 0", pulse(0.0f), 0.0f},
        {"pulse at 1", pulse(1.0f), 0.0f},
        {"pulse at the half", pulse(0.5f), 1.0f},
        {"pulse outside", pulse(1.5f), 0.0f},
        {"interpolated value", interpolate(2.0f, 6.0f, 0.25f).value, 3.0f},
        {"interpolated step", interpolate(2.0f, 6.0f, 0.25f).step, 1.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(c.actual, c.expected) << c.name;
}

// A crop of 10 of 100 pixels going to 40 of 200 (a fifth): halfway is 15 %,
// drawn on a 60 pixel source as 9 pixels.
TEST(LayerPassRulesTest, CropEdgesBlendAsFractionsOfTheirOwnRectangles) {
    const LayerCrop from{10, 0, 50, 0};
    const LayerCrop to{40, 20, 0, 200};
    const auto blended = blend_crop(from, {100, 100}, to, {200, 200}, 0.5f, {60, 60});
    EXPECT_EQ(blended, (LayerCrop{9, 3, 15, 30}));
    EXPECT_EQ(blend_crop(from, {0, 0}, to, {200, 200}, 0.0f, {60, 60}), (LayerCrop{}));
}

TEST(LayerPassRulesTest, LayerTransitionEnvelope) {
    struct Case {
        std::string name;
        LayerTransitionTimings timings;
        float x;
        LayerTransitionWeights expected;
    };
    const std::vector<Case> cases{
        {"no timings eases the progress", {}, 0.25f, {0.15625f, 0.15625f, 1.0f}},
        {"no timings at the end", {}, 1.0f, {1.0f, 1.0f, 1.0f}},
        // pre-delay 1, fade-in 1: r = x x 2.
        {"before the pre-delay ends", {1, 1, 0, 0, 0, std::nullopt}, 0.4f, {0.0f, 0.0f, 1.0f}},
        {"halfway through the fade-in", {1, 1, 0, 0, 0, std::nullopt}, 0.75f, {0.5f, 0.5f, 1.0f}},
        {"without a hold the layer never leaves", {1, 1, 0, 0, 5, std::nullopt}, 1.0f, {1.0f, 1.0f, 1.0f}},
        // fade-in 1, hold 1, fade-out 1: r = x x 3.
        {"out at the very end", {0, 1, 1, 0, 1, std::nullopt}, 1.0f, {1.0f, 1.0f, 0.0f}},
        {"halfway through the fade-out", {0, 1, 1, 0, 1, std::nullopt}, 2.5f / 3.0f, {1.0f, 1.0f, 0.5f}},
        {"no fade-out ends at once", {0, 1, 1, 0, 0, std::nullopt}, 1.0f, {1.0f, 1.0f, 0.0f}},
        {"a total duration sets the clock", {0, 2, 0, 0, 0, 8.0f}, 0.125f, {0.5f, 0.5f, 1.0f}},
        {"a tiny total duration is ignored", {0, 2, 0, 0, 0, 0.00001f}, 0.5f, {0.5f, 0.5f, 1.0f}},
        {"a fade-in of 0 switches at the pre-delay", {1, 0, 0, 0, 0, std::nullopt}, 1.0f, {1.0f, 1.0f, 1.0f}},
        {"negative timings count as 0", {-3, 1, 0, 0, 0, std::nullopt}, 0.5f, {0.5f, 0.5f, 1.0f}},
    };
    for (const auto& c : cases) {
        const auto weights = layer_transition_envelope(c.timings, c.x);
        EXPECT_NEAR(weights.entry_a, c.expected.entry_a, 1e-5) << c.name;
        EXPECT_NEAR(weights.entry_b, c.expected.entry_b, 1e-5) << c.name;
        EXPECT_NEAR(weights.exit, c.expected.exit, 1e-5) << c.name;
    }
}

TEST(LayerPassRulesTest, StylesIdsAndLayerPredicates) {
    for (const auto style : {BusTransitionStyle::Fade, BusTransitionStyle::LayerMove}) {
        EXPECT_TRUE(uses_handover_weights(style)) << static_cast<int>(style);
    }
    for (const auto style : {BusTransitionStyle::Crossfade, BusTransitionStyle::Blur, BusTransitionStyle::PushMerge,
                             BusTransitionStyle::ZoomMerge, BusTransitionStyle::ParallaxMerge}) {
        EXPECT_FALSE(uses_handover_weights(style)) << static_cast<int>(style);
    }
    EXPECT_EQ(base_layer_id("intro::slot::2"), "intro");
    EXPECT_EQ(base_layer_id("plain"), "plain");
    EXPECT_EQ(base_layer_id("::x"), "");

    Layer layer;
    EXPECT_FALSE(is_cut_fill_layer(layer));
    layer.blend_mode = BlendMode::CutFill;
    EXPECT_TRUE(is_cut_fill_layer(layer));
    EXPECT_FALSE(cut_fill_mask_reference(layer));
    layer.cut_fill_mask_layer_id = "  ";
    EXPECT_FALSE(cut_fill_mask_reference(layer));
    layer.cut_fill_mask_layer_id = " m ";
    EXPECT_EQ(cut_fill_mask_reference(layer), "m");

    struct BlendCase {
        bool visible;
        bool enabled;
        float speed;
        bool candidate;
    };
    for (const auto& c : {BlendCase{true, true, 0.5f, true}, BlendCase{true, true, 1.0f, false},
                          BlendCase{true, false, 0.5f, false}, BlendCase{false, true, 0.5f, false}}) {
        Layer blended;
        blended.visible = c.visible;
        blended.frame_blend.enabled = c.enabled;
        blended.playback_speed = c.speed;
        EXPECT_EQ(is_frame_blend_candidate(blended), c.candidate)
            << c.visible << " " << c.enabled << " " << c.speed;
    }
}

}  // namespace
}  // namespace metal_engine
