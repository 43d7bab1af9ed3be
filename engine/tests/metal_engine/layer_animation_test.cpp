#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.hpp"
#include "metal_engine/layer_animation.hpp"

namespace metal_engine {
namespace {

effects::UserEffectParamAnimation held_at(float level) {
    effects::UserEffectParamAnimation animation;
    animation.enabled = true;
    animation.range_in = level;
    animation.range_out = level;
    return animation;
}

effects::LayerCurveChannel curve(std::string key, std::vector<effects::LayerCurvePoint> points) {
    effects::LayerCurveChannel channel;
    channel.param_key = std::move(key);
    channel.edited = true;
    channel.points = std::move(points);
    return channel;
}

TEST(LayerAnimationTest, WaveformsAndRanges) {
    effects::UserEffectParamAnimation animation;
    animation.enabled = true;
    animation.speed_hz = 1.0f;
    struct Case {
        effects::UserEffectAnimWaveform waveform;
        float time;
        float expected;
    };
    using W = effects::UserEffectAnimWaveform;
    for (const auto& c : {Case{W::ramp, 0.25f, 2.5f}, Case{W::triangle, 0.75f, 5.0f}, Case{W::sine, 0.25f, 10.0f},
                          Case{W::square, 0.25f, 0.0f}, Case{W::square, 0.75f, 10.0f}}) {
        animation.waveform = c.waveform;
        EXPECT_NEAR(apply_user_effect_numeric_animation(animation, "k", 3.0f, 0.0f, 10.0f, c.time), c.expected, 1e-4)
            << static_cast<int>(c.waveform) << " at " << c.time;
    }
    animation.enabled = false;
    EXPECT_FLOAT_EQ(apply_user_effect_numeric_animation(animation, "k", 1.3f, 0.0f, 1.0f, 0.0f), 1.0f);
    // The random waveform is fixed by key and cycle.
    EXPECT_EQ(user_effect_random01("layer:a:opacity", 3), user_effect_random01("layer:a:opacity", 3));
    EXPECT_NE(user_effect_random01("layer:a:opacity", 3), user_effect_random01("layer:a:opacity", 4));
}

TEST(LayerAnimationTest, CurveSamplingRules) {
    EXPECT_EQ(sample_curve_channel_norm(curve("opacity", {{0.5f, 0.2f}, {0.5f, 0.8f}}), 0.5f), 0.2f);
    EXPECT_EQ(sample_curve_channel_norm(curve("opacity", {{0.0f, 0.0f}, {1.0f, 1.0f}}), 0.25f), 0.25f);
    EXPECT_FALSE(sample_curve_channel_norm(curve("opacity", {{NAN, 0.5f}}), 0.5f));
}

TEST(LayerAnimationTest, AnimatedCopiesOfALayer) {
    Layer layer;
    layer.id = "a";
    layer.opacity = 1.3f;
    layer.parameter_animations["opacity"] = effects::UserEffectParamAnimation{};  // disabled: clamps only
    EXPECT_FLOAT_EQ(layer_with_animated_parameters(layer, 1920, 1080, 0.0f).opacity, 1.0f);
    EXPECT_FLOAT_EQ(layer.opacity, 1.3f);  // the input is not changed

    Layer curved;
    curved.id = "c";
    curved.curve_editor.channels["x"] = curve("effects.hsb.hue", {{0.0f, 0.0f}, {1.0f, 1.0f}});
    EXPECT_NEAR(layer_with_animated_parameters(curved, 64, 36, 2.25f).hsb.hue, -0.25f, 1e-5);

    Layer sized;
    sized.id = "s";
    sized.lock_aspect_ratio = true;
    sized.aspect_ratio = 2.0f;
    sized.parameter_animations["size.w"] = held_at(959.0f / 16383.0f);  // 1 + 16383 x level = 960 px
    const auto locked = layer_with_animated_parameters(sized, 1920, 1080, 0.0f);
    EXPECT_NEAR(locked.scale_x, 0.5f, 1e-4);
    EXPECT_NEAR(locked.scale_y, 480.0f / 1080.0f, 1e-4);

    Layer cropped;
    cropped.id = "k";
    cropped.parameter_animations["crop.top"] = held_at(10.5f / 16384.0f);
    cropped.parameter_animations["position.x"] = held_at(0.75f);  // -W + 2W x 0.75 = W/2
    cropped.parameter_animations["transform.position_px.x"] = held_at(0.0f);
    cropped.source = sources::Shape{};
    cropped.parameter_animations["source.sides"] = held_at(4.6f / 9.0f);  // 3 + 9 x level = 7.6
    const auto moved = layer_with_animated_parameters(cropped, 1920, 1080, 0.0f);
    EXPECT_EQ(moved.crop.top, 11u);
    EXPECT_NEAR(moved.x, 1.0f, 1e-4);
    EXPECT_EQ(std::get<sources::Shape>(moved.source).sides, 8u);
}

class AnimatedLayerRenderTest : public testing::EngineTest {};

// The render pass animates every layer at the frame's instant on the
// renderer's animation clock: a 1 Hz ramp on the opacity of red over blue
// shows the fraction of the cycle reached at each chosen instant.
TEST_F(AnimatedLayerRenderTest, OpacityRampFollowsTheFrameTime) {
    Layer red = solid("red", {1, 0, 0, 1});
    effects::UserEffectParamAnimation ramp;
    ramp.enabled = true;
    ramp.speed_hz = 1.0f;
    red.parameter_animations["opacity"] = ramp;
    engine().set_layers_dual({solid("blue", {0, 0, 1, 1}), red}, {});
    struct Frame {
        double seconds;
        int red;
    };
    // Every row's expected level is (seconds mod 1) x 255.
    for (const Frame frame : {Frame{0.0, 0}, Frame{0.25, 64}, Frame{0.5, 128}, Frame{2.75, 191}, Frame{0.1, 26}}) {
        ASSERT_TRUE(render_at(frame.seconds));
        expect_pixel(pixel(engine().get_composite_texture(), 32, 18), {frame.red, 0, 255 - frame.red, 255}, 1,
                     "at " + std::to_string(frame.seconds) + " s");
    }
}

}  // namespace
}  // namespace metal_engine
