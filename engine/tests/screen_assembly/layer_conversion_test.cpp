// A switcher layer becomes the renderer's layer: every member, every source
// kind, the effect units, blend and transition maps, and the geometry helpers.
#include <cmath>
#include <limits>

#include "render_fixture.hpp"
#include "metal_engine/layer_animation.hpp"
#include "screen_assembly/layer_conversion.hpp"
#include "screen_assembly/timeline_playback.hpp"
#include "timeline/layer_overrides.hpp"

namespace screen_assembly {
namespace {

namespace src = compositor::source_kinds;
using testing::RenderTest;

class LayerConversion : public RenderTest {};

TEST_F(LayerConversion, CopiesEveryPresentationMember) {
    switcher::Layer layer = switcher::Layer::create("L7", -3, src::Image{"poster.png"});
    layer.opacity = 0.8f;
    layer.blend_mode = switcher::BlendMode::screen;
    layer.cut_fill_mask_layer_id = "mask";
    layer.transform = {{0.25f, -0.5f}, {0.5f, -0.75f}, 1.25f};
    layer.aspect_ratio = 1.5f;
    layer.lock_aspect_ratio = false;
    layer.fit_mode = switcher::FitMode::fill;
    layer.crop = {1, 2, 3, 4};
    layer.flip = switcher::FlipMode::v;
    layer.playback_speed = 2.0f;
    layer.shader_resolution = switcher::ShaderResolution{320, 240};
    layer.pdf_instance_id = "doc";
    layer.parameter_animations["a.b"] = effects::UserEffectParamAnimation{};
    layer.effects.user_effects = {effects::UserShaderEffect{"fx1", effects::UserEffectType::isf, "sh", "n", false, {}, {}}};
    layer.effects.upscale.enabled = true;
    layer.timeline_enabled = true;
    layer.timeline_loop_mode = "loop";
    layer.transition_fade_in = 3.0f;

    const metal_engine::Layer out = convert_switcher_layer_to_metal(layer, engine());
    EXPECT_EQ(out.id, "L7");
    EXPECT_EQ(out.z_order, -3);
    EXPECT_EQ(out.source, metal_engine::LayerSourceType(src::Image{"poster.png"}));
    EXPECT_FLOAT_EQ(out.opacity, 0.8f);
    EXPECT_EQ(out.blend_mode, metal_engine::BlendMode::Screen);
    EXPECT_EQ(out.cut_fill_mask_layer_id, "mask");
    EXPECT_EQ(std::tuple(out.x, out.y, out.scale_x, out.scale_y, out.rotation),
              std::tuple(0.25f, -0.5f, 0.5f, -0.75f, 1.25f));
    EXPECT_FLOAT_EQ(out.aspect_ratio, 1.5f);
    EXPECT_FALSE(out.lock_aspect_ratio);
    EXPECT_EQ(out.fit_mode, metal_engine::FitMode::Fill);
    EXPECT_EQ(out.crop, (metal_engine::LayerCrop{1, 2, 3, 4}));
    EXPECT_EQ(out.flip, metal_engine::FlipMode::Vertical);
    EXPECT_FLOAT_EQ(out.playback_speed, 2.0f);
    EXPECT_EQ(out.shader_resolution, (std::pair<std::uint32_t, std::uint32_t>{320, 240}));
    EXPECT_EQ(out.pdf_instance_id, "doc");
    EXPECT_EQ(out.parameter_animations, layer.parameter_animations);
    EXPECT_EQ(out.user_effects, layer.effects.user_effects);
    EXPECT_EQ(out.upscale, metal_engine::UpscaleEffect::disabled());
    // Layer timelines and transition timings stay with the switcher layer.
    EXPECT_TRUE(out.visible);
    EXPECT_FALSE(out.timeline_enabled);
    EXPECT_EQ(out.timeline_loop_mode, "manual");
    EXPECT_EQ(out.transition_fade_in, 0.0f);
    EXPECT_FALSE(out.timeline_transition_override);
}

TEST_F(LayerConversion, SourceKinds) {
    const metal_engine::LayerSourceType transparent = src::Solid{{0, 0, 0, 0}};
    src::Capture desktop;
    desktop.capture_id = "cap";
    desktop.desktop_capture = true;
    desktop.width = 1280;
    src::Capture capture_only;
    capture_only.capture_id = "cap";
    src::Screen screen;
    screen.source_screen_id = "stage";
    screen.source_bus = "pvw";
    src::Text text;
    text.text = "hello";
    text.instance_id = "t1";
    src::Pixelhue pixelhue;
    pixelhue.host = "10.0.0.1";
    const std::vector<std::pair<compositor::LayerSource, metal_engine::LayerSourceType>> cases{
        {src::Solid{{1, 0, 0, 1}}, src::Solid{{1, 0, 0, 1}}},
        {src::Timeline{"Show"}, transparent},
        {pixelhue, transparent},
        {desktop, capture_only},
        {screen, screen},
        {text, text},
        {src::Ndi{"ndi1"}, src::Ndi{"ndi1"}},
        {src::Video{"clip"}, src::Video{"clip"}},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(switcher_source_to_metal(source), expected) << source.type();
    }
}

TEST_F(LayerConversion, VideoOpacityFactor) {
    add_video("half", 0.5f, true);
    add_video("hidden", 0.0f, true);
    const std::vector<std::tuple<std::string, float, float>> cases{
        {"not-loaded", 0.8f, 0.8f}, {"hidden", 0.8f, 0.0f}, {"half", 0.8f, 0.4f}};
    for (const auto& [video, opacity, expected] : cases) {
        switcher::Layer layer = switcher::Layer::create("L", 0, src::Video{video});
        layer.opacity = opacity;
        EXPECT_FLOAT_EQ(convert_switcher_layer_to_metal(layer, engine()).opacity, expected) << video;
    }
}

TEST_F(LayerConversion, EffectUnits) {
    effects::LayerEffects fx;
    fx.hsb = {true, 180.0f, 150.0f, -20.0f, 50.0f};
    fx.mirror = {true, effects::MirrorMode::xy, -50.0f, 25.0f};
    fx.slide2d = {true, 10.0f, -30.0f};
    fx.border.radius = 25.0f;
    fx.border.size = 25.0f;
    fx.border.x_offset = 40.0f;
    fx.black_key = {true, 0.7f, 0.2f, false, true};
    fx.frame_blend = {true, 2, 0.3f, 0.1f};
    metal_engine::Layer out;
    apply_switcher_effects_to_metal(out, fx);
    EXPECT_FLOAT_EQ(out.hsb.hue, 0.5f);
    EXPECT_FLOAT_EQ(out.hsb.saturation, 1.5f);
    EXPECT_FLOAT_EQ(out.hsb.brightness, -0.2f);
    EXPECT_FLOAT_EQ(out.hsb.contrast, 0.5f);
    EXPECT_FLOAT_EQ(out.mirror.offset_x, -0.5f);
    EXPECT_EQ(out.mirror.mode, effects::MirrorMode::xy);
    EXPECT_FLOAT_EQ(out.slide2d.offset_y, -0.3f);
    EXPECT_FLOAT_EQ(out.border.radius, 0.25f);
    EXPECT_FLOAT_EQ(out.border.size, 25.0f);
    EXPECT_FLOAT_EQ(out.border.x_offset, 0.4f);
    EXPECT_EQ(out.black_key, (metal_engine::BlackKeyEffect{0.7f, 0.2f, true, true}));
    EXPECT_EQ(out.frame_blend, (metal_engine::FrameBlendEffect{0.3f, 0.1f, 2, true}));
}

TEST_F(LayerConversion, BlendAndTransitionMaps) {
    using SB = switcher::BlendMode;
    using MB = metal_engine::BlendMode;
    const std::vector<std::pair<SB, MB>> blends{{SB::normal, MB::Normal},         {SB::add, MB::Add},
                                                {SB::multiply, MB::Multiply},     {SB::difference, MB::Difference},
                                                {SB::cut_fill, MB::CutFill},      {static_cast<SB>(12), MB::CutFill}};
    for (const auto& [in, out] : blends) EXPECT_EQ(switcher_blend_mode_to_metal(in), out);
    using T = switcher::TransitionType;
    using S = metal_engine::BusTransitionStyle;
    const std::vector<std::pair<T, S>> transitions{{T::fade, S::Fade},         {T::crossfade, S::Crossfade},
                                                   {T::blur, S::Blur},         {T::cut, S::Fade},
                                                   {T::push_merge, S::PushMerge}, {T::zoom_merge, S::ZoomMerge},
                                                   {T::parallax_merge, S::ParallaxMerge},
                                                   {T::layer_move, S::LayerMove}, {static_cast<T>(9), S::LayerMove}};
    for (const auto& [in, out] : transitions) EXPECT_EQ(switcher_transition_type_to_metal(in), out);
}

TEST(LayerGeometry, SignedScale) {
    const std::vector<std::pair<float, float>> cases{{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                                     {0.0f, 0.02f}, {-0.0f, -0.02f}, {-0.01f, -0.02f},
                                                     {12.0f, 8.0f}, {-0.5f, -0.5f}};
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_signed_scale(in), out) << in;
    EXPECT_TRUE(std::signbit(sanitize_signed_scale(-0.0f)));
}

TEST(LayerGeometry, PixelRectangles) {
    using R = PixelRect;
    const compositor::Transform full;
    EXPECT_EQ(transform_to_pixel_rect(full, 1920, 1080), (R{0, 0, 1920, 1080}));
    EXPECT_EQ(transform_to_pixel_rect({{-1, -1}, {0.5f, 0.5f}, 0}, 1920, 1080), (R{-480, -270, 960, 540}));
    EXPECT_EQ(transform_to_pixel_rect(full, 0, 10), (R{0, 0, 1, 10}));
    EXPECT_EQ(transform_to_pixel_rect({{0, 0}, {0, 0}, 0}, 100, 100).width, 1.0f);

    const auto back = transform_from_pixel_rect(1920, 1080, {0, 0, 1920, 1080});
    EXPECT_EQ(back, (compositor::Transform{{0, 0}, {1, 1}, 0}));
    EXPECT_EQ(transform_from_pixel_rect(1920, 1080, {100000, -100000, 10, 10}).position, (std::array{2.0f, -2.0f}));
    EXPECT_EQ(transform_from_pixel_rect(100, 100, {0, 0, 0, 0}).scale, (std::array{0.01f, 0.01f}));
}

TEST(LayerGeometry, FramingAspectIsClearedOnlyWithoutARatio) {
    for (const float ratio : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        metal_engine::Layer layer;
        layer.aspect_ratio = 1.5f;
        layer.lock_aspect_ratio = true;
        timeline::TimelineLayerOverrides overrides;
        overrides.aspect_ratio = ratio;
        clear_framing_aspect_when_unset(layer, overrides);
        EXPECT_EQ(layer.aspect_ratio, 0.0f);
        EXPECT_FALSE(layer.lock_aspect_ratio);
    }
    metal_engine::Layer kept;
    kept.aspect_ratio = 1.5f;
    kept.lock_aspect_ratio = true;
    timeline::TimelineLayerOverrides with_ratio;
    with_ratio.aspect_ratio = 1.78f;
    clear_framing_aspect_when_unset(kept, with_ratio);
    EXPECT_EQ(kept.aspect_ratio, 1.5f);
    EXPECT_TRUE(kept.lock_aspect_ratio);
}

// A timeline clip samples its curves at its own progress, whatever the
// renderer's clock; a switcher layer keeps sampling by the clock.
TEST_F(LayerConversion, TimelineClipProgressPlacesItsCurves) {
    timeline::TimelineLayerOverrides overrides;
    effects::LayerCurveChannel channel;
    channel.param_key = "opacity";
    channel.edited = true;
    channel.points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    overrides.curve_editor.channels["opacity"] = channel;
    struct Case {
        float clip_progress;
        float time;
        float opacity;
    };
    for (const auto& c : {Case{0.25f, 0.9f, 0.25f}, Case{0.75f, 0.1f, 0.75f}, Case{1.5f, 0.1f, 1.0f}}) {
        overrides.clip_progress = c.clip_progress;
        metal_engine::Layer layer;
        layer.id = "clip";
        timeline::apply_timeline_layer_overrides(layer, overrides, false, false);
        EXPECT_NEAR(metal_engine::layer_with_animated_parameters(layer, 64, 36, c.time).opacity, c.opacity, 1e-5)
            << "progress " << c.clip_progress;
    }
    metal_engine::Layer switcher_layer;
    switcher_layer.id = "live";
    switcher_layer.curve_editor = overrides.curve_editor;
    EXPECT_NEAR(metal_engine::layer_with_animated_parameters(switcher_layer, 64, 36, 2.4f).opacity, 0.4f, 1e-5);
}

}  // namespace
}  // namespace screen_assembly
