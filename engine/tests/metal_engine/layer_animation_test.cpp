#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "metal_engine/layer_animation.hpp"
#include "metal_engine/layer_animation_pool.hpp"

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

// Each row: a layer, the composition it is animated for, and the field read back.
struct EdgeCase {
    std::string name;
    Layer layer;
    std::uint32_t width;
    std::uint32_t height;
    float (*read)(const Layer&);
    float expected;
};

TEST(LayerAnimationTest, EdgeCasesOfKeysCurvesAndSizes) {
    auto with = [](auto change) {
        Layer layer;
        layer.id = "e";
        change(layer);
        return layer;
    };
    auto opacity = [](const Layer& l) { return l.opacity; };
    auto scale_x = [](const Layer& l) { return l.scale_x; };
    auto scale_y = [](const Layer& l) { return l.scale_y; };
    auto x = [](const Layer& l) { return l.x; };
    const std::vector<EdgeCase> cases{
        {"an absent key leaves an out-of-range value alone",
         with([](Layer& l) { l.opacity = 1.3f; l.parameter_animations["effects.blur.amount"] = held_at(0.5f); }), 64, 36,
         opacity, 1.3f},
        {"a curve channel that is not edited does nothing",
         with([](Layer& l) {
             l.opacity = 0.7f;
             auto channel = curve("opacity", {{0.0f, 0.0f}, {1.0f, 0.0f}});
             channel.edited = false;
             l.curve_editor.channels["c"] = channel;
         }),
         64, 36, opacity, 0.7f},
        {"an edited channel without finite points does nothing",
         with([](Layer& l) { l.opacity = 0.7f; l.curve_editor.channels["c"] = curve("opacity", {{NAN, 0.1f}, {0.5f, INFINITY}}); }),
         64, 36, opacity, 0.7f},
        {"a channel without a param key drives the part of its id after the first colon",
         with([](Layer& l) { l.curve_editor.channels[" layer: opacity "] = curve("  ", {{0.0f, 0.25f}, {1.0f, 0.25f}}); }),
         64, 36, opacity, 0.25f},
        {"a composition of width 0 counts as width 1",
         with([](Layer& l) { l.parameter_animations["position.x"] = held_at(0.75f); }), 0, 36, x, 0.5f},
        {"aspect lock follows an animated height",
         with([](Layer& l) {
             l.lock_aspect_ratio = true;
             l.aspect_ratio = 2.0f;
             l.parameter_animations["size.h"] = held_at(539.0f / 16383.0f);  // 540 px
         }),
         1920, 1080, scale_x, 1080.0f / 1920.0f},
        {"aspect lock leaves both axes alone when both are animated",
         with([](Layer& l) {
             l.lock_aspect_ratio = true;
             l.aspect_ratio = 2.0f;
             l.parameter_animations["size.w"] = held_at(959.0f / 16383.0f);
             l.parameter_animations["transform.scale.y"] = held_at(0.0f);  // the lowest scale, 0.02
         }),
         1920, 1080, scale_y, 0.02f},
        {"test pattern direction rounds 0.4 down",
         with([](Layer& l) {
             l.source = sources::TestPattern{};
             l.parameter_animations["source.direction"] = held_at(0.4f);
         }),
         64, 36, [](const Layer& l) { return static_cast<float>(std::get<sources::TestPattern>(l.source).direction); }, 0.0f},
        {"a colour key animates one channel under its letter",
         with([](Layer& l) {
             l.source = sources::Solid{{0.1f, 0.2f, 0.3f, 0.4f}};
             l.parameter_animations["source.color.g"] = held_at(1.0f);
         }),
         64, 36, [](const Layer& l) { return std::get<sources::Solid>(l.source).color[1]; }, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.read(layer_with_animated_parameters(c.layer, c.width, c.height, 0.0f)), c.expected, 1e-4) << c.name;
    }
}

// Longer lists go to the work pool; every length must come back in the
// order it went in, each copy animated as on its own.
TEST(LayerAnimationTest, ListsOfEveryLengthKeepTheirOrder) {
    LayerAnimationPool pool;
    for (const std::size_t count : {0u, 1u, 3u, 4u, 5u, 17u, 64u}) {
        std::vector<Layer> layers(count);
        for (std::size_t i = 0; i < count; ++i) {
            layers[i].id = "l" + std::to_string(i);
            layers[i].parameter_animations["opacity"] = held_at(static_cast<float>(i) / static_cast<float>(count));
            effects::UserEffectParamAnimation random;
            random.enabled = true;
            random.waveform = effects::UserEffectAnimWaveform::random;
            layers[i].parameter_animations["effects.hsb.hue"] = random;
        }
        const auto animated = layers_with_animated_parameters(layers, 1920, 1080, 3.5f, pool);
        ASSERT_EQ(animated.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto alone = layer_with_animated_parameters(layers[i], 1920, 1080, 3.5f);
            EXPECT_EQ(animated[i].id, layers[i].id) << count << " layers, index " << i;
            EXPECT_FLOAT_EQ(animated[i].opacity, static_cast<float>(i) / static_cast<float>(count)) << animated[i].id;
            EXPECT_FLOAT_EQ(animated[i].hsb.hue, alone.hsb.hue) << animated[i].id;
        }
    }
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

// A list long enough for the work pool: blue under four half-size squares,
// each moved into its own quarter by its animations, the last one drawn
// over the centre. Drawn in list order, the last square covers the middle.
TEST_F(AnimatedLayerRenderTest, AQuarterOfTheScreenForEachAnimatedSquare) {
    struct Square {
        const char* id;
        Rgba colour;
        float level_x;  // transform.position.x = -2 + 4 x level
        float level_y;
    };
    const Square squares[] = {{"tl", {1, 0, 0, 1}, 0.375f, 0.375f},
                              {"tr", {0, 1, 0, 1}, 0.625f, 0.375f},
                              {"bl", {1, 1, 0, 1}, 0.375f, 0.625f},
                              {"br", {1, 0, 1, 1}, 0.625f, 0.625f}};
    std::vector<Layer> layers{solid("base", {0, 0, 1, 1})};
    for (const auto& square : squares) {
        Layer layer = solid(square.id, square.colour);
        layer.scale_x = layer.scale_y = 0.5f;
        layer.parameter_animations["transform.position.x"] = held_at(square.level_x);
        layer.parameter_animations["transform.position.y"] = held_at(square.level_y);
        layers.push_back(layer);
    }
    // The last square, back in the centre, covers the middle of the other four.
    Layer top = solid("top", {0, 1, 1, 1});
    top.scale_x = top.scale_y = 0.25f;
    top.parameter_animations["opacity"] = held_at(1.0f);
    layers.push_back(top);
    engine().set_layers_dual(layers, {});
    ASSERT_TRUE(render_at(0.0));
    const auto out = engine().get_composite_texture();
    expect_pixel(pixel(out, 8, 4), {255, 0, 0, 255}, 1, "top left");
    expect_pixel(pixel(out, 56, 4), {0, 255, 0, 255}, 1, "top right");
    expect_pixel(pixel(out, 8, 31), {255, 255, 0, 255}, 1, "bottom left");
    expect_pixel(pixel(out, 56, 31), {255, 0, 255, 255}, 1, "bottom right");
    expect_pixel(pixel(out, 32, 18), {0, 255, 255, 255}, 1, "centre, the last layer on top");
}

}  // namespace
}  // namespace metal_engine
