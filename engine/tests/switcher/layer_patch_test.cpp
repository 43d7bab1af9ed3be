// What applying a patch does to a layer: only carried members change, some
// of them clamped or normalised, nested patches merged member by member, and
// the switcher finds the layer to patch by screen, bus and id.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "switcher/layer_patch_json.hpp"
#include "switcher/switcher.hpp"

namespace {

using compositor::LayerSource;
using switcher::Layer;
using switcher::LayerPatch;

LayerPatch patch_from(std::string_view text) {
    auto patch = switcher::layer_patch_from_text(text);
    if (!patch) throw std::runtime_error(patch.error());
    return *patch;
}

Layer solid_layer(std::string id = "L1") { return Layer::create(std::move(id), 0, LayerSource::Solid{}); }

Layer patched(std::string_view patch_text, Layer layer = solid_layer()) {
    patch_from(patch_text).apply(layer);
    return layer;
}

TEST(LayerPatchApply, EmptyPatchChangesNothing) {
    Layer layer = solid_layer();
    layer.cut_fill_mask_layer_id = "L9";
    layer.shader_resolution = switcher::ShaderResolution{1280, 720};
    layer.timeline_transition_override = switcher::TransitionType::blur;
    layer.pdf_instance_id = "doc";
    EXPECT_EQ(patched("{}", layer), layer);
}

TEST(LayerPatchApply, NumbersAreSetClampedOrFlooredMemberByMember) {
    struct NumberCase {
        std::string patch;
        float Layer::*member;
        float expected;
    };
    const NumberCase cases[] = {
        {R"({"playback_speed":10})", &Layer::playback_speed, 4.0f},
        {R"({"playback_speed":0})", &Layer::playback_speed, 0.01f},
        {R"({"playback_speed":2.5})", &Layer::playback_speed, 2.5f},
        {R"({"pdf_page_fade_duration":5})", &Layer::pdf_page_fade_duration, 2.0f},
        {R"({"pdf_page_fade_duration":0})", &Layer::pdf_page_fade_duration, 0.05f},
        {R"({"pdf_auto_advance_interval":0})", &Layer::pdf_auto_advance_interval, 0.2f},
        {R"({"pdf_auto_advance_interval":7200})", &Layer::pdf_auto_advance_interval, 3600.0f},
        // Transition timings and the fade-out wait are floored at zero ...
        {R"({"transition_pre_delay":-1})", &Layer::transition_pre_delay, 0.0f},
        {R"({"transition_fade_in":-1})", &Layer::transition_fade_in, 0.0f},
        {R"({"transition_hold":-1})", &Layer::transition_hold, 0.0f},
        {R"({"transition_fade_out_wait":-1})", &Layer::transition_fade_out_wait, 0.0f},
        {R"({"transition_fade_out":-1})", &Layer::transition_fade_out, 0.0f},
        {R"({"timeline_fade_out_wait":-1})", &Layer::timeline_fade_out_wait, 0.0f},
        {R"({"transition_hold":3})", &Layer::transition_hold, 3.0f},
        // ... the other timeline timings, opacity and the aspect ratio are taken as sent.
        {R"({"timeline_pre_fade":-1})", &Layer::timeline_pre_fade, -1.0f},
        {R"({"timeline_fade_in":-1})", &Layer::timeline_fade_in, -1.0f},
        {R"({"timeline_hold":-1})", &Layer::timeline_hold, -1.0f},
        {R"({"timeline_fade_out":-1})", &Layer::timeline_fade_out, -1.0f},
        {R"({"opacity":7})", &Layer::opacity, 7.0f},
        {R"({"aspect_ratio":-2})", &Layer::aspect_ratio, -2.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(patched(c.patch).*c.member, c.expected) << c.patch;
}

TEST(LayerPatchApply, NotANumberNeverReachesTheLayer) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    Layer layer = solid_layer();
    layer.playback_speed = 2.0f;
    layer.pdf_page_fade_duration = 1.0f;
    layer.pdf_auto_advance_interval = 10.0f;
    layer.transition_fade_in = 3.0f;
    LayerPatch patch;
    patch.playback_speed = nan;
    patch.pdf_page_fade_duration = nan;
    patch.pdf_auto_advance_interval = nan;
    patch.transition_fade_in = nan;
    patch.apply(layer);
    // Clamped members keep their value; floored ones take the floor.
    EXPECT_EQ(layer.playback_speed, 2.0f);
    EXPECT_EQ(layer.pdf_page_fade_duration, 1.0f);
    EXPECT_EQ(layer.pdf_auto_advance_interval, 10.0f);
    EXPECT_EQ(layer.transition_fade_in, 0.0f);
}

TEST(LayerPatchApply, TextsAreNormalisedPerMember) {
    struct TextCase {
        std::string patch;
        std::string Layer::*member;
        std::string expected;
    };
    const TextCase cases[] = {
        {R"({"video_playback_mode":" Bounce "})", &Layer::video_playback_mode, "bounce"},
        {R"({"video_playback_mode":"HOLD"})", &Layer::video_playback_mode, "hold"},
        {R"({"video_playback_mode":"clear"})", &Layer::video_playback_mode, "clear"},
        {R"({"video_playback_mode":"pingpong"})", &Layer::video_playback_mode, "loop"},
        {R"({"pdf_playback_mode":"bounce"})", &Layer::pdf_playback_mode, "loop"},
        {R"({"pdf_playback_mode":" Hold "})", &Layer::pdf_playback_mode, "hold"},
        {R"({"video_start_policy":" On_Take "})", &Layer::video_start_policy, "on_take"},
        {R"({"video_start_policy":"later"})", &Layer::video_start_policy, "auto"},
        {R"({"timeline_loop_mode":" Once "})", &Layer::timeline_loop_mode, " Once "},
    };
    for (const auto& c : cases) EXPECT_EQ(patched(c.patch).*c.member, c.expected) << c.patch;
}

TEST(LayerPatchApply, PtzPresetIsCappedAtNine) {
    EXPECT_EQ(patched(R"({"ndi_ptz_preset":200})").ndi_ptz_preset, 9);
    EXPECT_EQ(patched(R"({"ndi_ptz_preset":3})").ndi_ptz_preset, 3);
}

TEST(LayerPatchApply, CutFillMaskIsTrimmedAndNeverTheLayerItself) {
    struct MaskCase {
        std::string layer_id;
        std::string patch;
        std::optional<std::string> expected;
    };
    const MaskCase cases[] = {
        {"L1", R"({"cut_fill_mask_layer_id":" L2 "})", "L2"},
        {"L2", R"({"cut_fill_mask_layer_id":" L2 "})", std::nullopt},
        {"L2", R"({"cut_fill_mask_layer_id":"l2"})", "l2"},
        {"L1", R"({"cut_fill_mask_layer_id":""})", std::nullopt},
        {"L1", R"({"cut_fill_mask_layer_id":"   "})", std::nullopt},
        {"L1", R"({"cut_fill_mask_layer_id":null})", std::nullopt},
        {"L1", R"({})", "L9"},
    };
    for (const auto& c : cases) {
        Layer layer = solid_layer(c.layer_id);
        layer.cut_fill_mask_layer_id = "L9";
        EXPECT_EQ(patched(c.patch, layer).cut_fill_mask_layer_id, c.expected) << c.layer_id << " " << c.patch;
    }
}

TEST(LayerPatchApply, TransitionOverrideIsSetClearedOrLeft) {
    using switcher::TransitionType;
    Layer layer = solid_layer();
    layer.timeline_transition_override = TransitionType::blur;
    EXPECT_EQ(patched(R"({"timeline_transition_override":"cut"})", layer).timeline_transition_override,
              TransitionType::cut);
    EXPECT_EQ(patched(R"({"timeline_transition_override":null})", layer).timeline_transition_override, std::nullopt);
    EXPECT_EQ(patched(R"({})", layer).timeline_transition_override, TransitionType::blur);
}

TEST(LayerPatchApply, ShaderResolutionMergesBothDimensionsBeforeJudging) {
    using switcher::ShaderResolution;
    struct SizeCase {
        std::optional<ShaderResolution> before;
        std::string patch;
        std::optional<ShaderResolution> expected;
    };
    const SizeCase cases[] = {
        {std::nullopt, R"({"shader_resolution":{"width":1920}})", std::nullopt},
        {ShaderResolution{1280, 720}, R"({"shader_resolution":{"width":1920}})", ShaderResolution{1920, 720}},
        {ShaderResolution{1280, 720}, R"({"shader_resolution":{"width":0}})", std::nullopt},
        {std::nullopt, R"({"shader_resolution":{"width":640,"height":480}})", ShaderResolution{640, 480}},
        {ShaderResolution{1280, 720}, R"({"shader_resolution":{}})", ShaderResolution{1280, 720}},
    };
    for (const auto& c : cases) {
        Layer layer = solid_layer();
        layer.shader_resolution = c.before;
        EXPECT_EQ(patched(c.patch, layer).shader_resolution, c.expected) << c.patch;
    }
}

TEST(LayerPatchApply, NestedTransformAndCropChangeOnlyTheirGivenMembers) {
    Layer layer = solid_layer();
    layer.transform = {{0.5f, 0.5f}, {2.0f, 2.0f}, 1.0f};
    layer.crop = {1, 2, 3, 4};
    Layer after = patched(R"({"transform":{"rotation":90,"position":[0,-1]},"crop":{"top":10}})", layer);
    EXPECT_EQ(after.transform, (compositor::Transform{{0.0f, -1.0f}, {2.0f, 2.0f}, 90.0f}));
    EXPECT_EQ(after.crop, (switcher::LayerCrop{10, 2, 3, 4}));
}

TEST(LayerPatchApply, EffectGroupsAreReplacedWholeExceptUpscaleWhichResets) {
    Layer layer = solid_layer();
    layer.effects.hsb = {true, 10.0f, 20.0f, 30.0f, 40.0f};
    layer.effects.blur = {true, 5.0f};
    layer.effects.upscale = {true, 2.0f, 3, effects::LayerUpscaleMode::temporal};
    layer.effects.user_effects.emplace_back().id = "fx1";

    EXPECT_EQ(patched(R"({"effects":{"hsb":null}})", layer), layer);

    Layer after = patched(
        R"({"effects":{"hsb":{"enabled":false,"hue":5,"saturation":0,"brightness":0,"contrast":0},)"
        R"("upscale":{"enabled":true,"factor":4,"quality":2,"mode":"temporal"},"user_effects":[]}})",
        layer);
    EXPECT_EQ(after.effects.hsb, (effects::HsbEffect{false, 5.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(after.effects.upscale, effects::UpscaleEffect{});
    EXPECT_TRUE(after.effects.user_effects.empty());
    EXPECT_EQ(after.effects.blur, layer.effects.blur);
}

TEST(LayerPatchApply, NewSourceDerivesThePdfInstanceOnlyIntoAnUnsetOne) {
    struct PdfCase {
        std::optional<std::string> before;
        std::string patch;
        std::optional<std::string> expected;
    };
    const std::string pdf_source = R"("source":{"type":"image","image_id":"pdfpage::deck::3"})";
    const PdfCase cases[] = {
        {std::nullopt, "{" + pdf_source + "}", "deck"},
        {" \t", "{" + pdf_source + "}", "deck"},
        {"other", "{" + pdf_source + "}", "other"},
        {"other", R"({"source":{"type":"image","image_id":"photo.png"}})", std::nullopt},
        {std::nullopt, "{" + pdf_source + R"(,"pdf_instance_id":" mine "})", "mine"},
        {"other", R"({"pdf_instance_id":"  "})", std::nullopt},
    };
    for (const auto& c : cases) {
        Layer layer = solid_layer();
        layer.pdf_instance_id = c.before;
        Layer after = patched(c.patch, layer);
        EXPECT_EQ(after.pdf_instance_id, c.expected) << c.patch;
    }
    EXPECT_EQ(patched("{" + pdf_source + "}").source, LayerSource(LayerSource::Image{"pdfpage::deck::3"}));
}

TEST(LayerPatchApply, AnimationsAndCurvesAreReplacedWhole) {
    Layer layer = solid_layer();
    layer.parameter_animations["a"] = effects::UserEffectParamAnimation{};
    layer.curve_editor.channels["c"] = effects::LayerCurveChannel{};
    Layer after = patched(R"({"parameter_animations":{"b":{"enabled":true}},"curve_editor":{"channels":{}}})", layer);
    ASSERT_EQ(after.parameter_animations.size(), 1u);
    EXPECT_TRUE(after.parameter_animations.at("b").enabled);
    EXPECT_TRUE(after.curve_editor.is_empty());
}

TEST(SwitcherPatchLayer, PatchesOnlyAnExistingLayerOnTheNamedBus) {
    using switcher::BusType;
    switcher::Switcher switcher;
    const std::string id = switcher.add_layer("main", BusType::pgm, LayerSource::Solid{}).value();
    LayerPatch patch;
    patch.opacity = 0.25f;

    EXPECT_FALSE(switcher.patch_layer("nowhere", BusType::pgm, id, patch));
    EXPECT_FALSE(switcher.patch_layer("main", BusType::pvw, id, patch));
    EXPECT_FALSE(switcher.patch_layer("main", BusType::pgm, "L99", patch));
    EXPECT_EQ(switcher.get_layer("main", BusType::pgm, id)->opacity, 1.0f);

    EXPECT_TRUE(switcher.patch_layer("main", BusType::pgm, id, patch));
    EXPECT_EQ(switcher.get_layer("main", BusType::pgm, id)->opacity, 0.25f);
}

}  // namespace
