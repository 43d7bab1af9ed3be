// Layer patches as commands carry them and events write them back: null is
// absence except where it clears, nothing is required, the array form needs
// every position, and writing keeps only what the patch carries.
#include <gtest/gtest.h>

#include "json/codec.hpp"
#include "read_write.hpp"
#include "switcher/layer_patch_json.hpp"

namespace {

using switcher::LayerPatch;
using switcher_test::Case;
using switcher_test::read_then_write;

std::string nulls(std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += i ? ",null" : "null";
    return text + "]";
}

void expect_cases(std::span<const Case> cases) {
    for (const auto& c : cases) EXPECT_EQ(read_then_write<LayerPatch>(c.input), c.expected) << c.input;
}

TEST(LayerPatchJson, NullIsAbsenceExceptForTheTwoClearableMembers) {
    const Case cases[] = {
        {"{}", "{}"},
        {R"({"id":"L3","seek_in":1,"Opacity":0.5})", "{}"},
        {R"({"opacity":null,"blend_mode":null,"source":null,"effects":null})", "{}"},
        {R"({"opacity":1})", R"({"opacity":1.0})"},
        {R"({"z_order":-3})", R"({"z_order":-3})"},
        {R"({"cut_fill_mask_layer_id":null})", R"({"cut_fill_mask_layer_id":null})"},
        {R"({"cut_fill_mask_layer_id":"  "})", R"({"cut_fill_mask_layer_id":"  "})"},
        {R"({"timeline_transition_override":null})", R"({"timeline_transition_override":null})"},
        {R"({"timeline_transition_override":"cut"})", R"({"timeline_transition_override":"cut"})"},
        {nulls(41), R"({"cut_fill_mask_layer_id":null,"timeline_transition_override":null})"},
        // Written in declaration order whatever order it came in, and values untouched.
        {R"({"playback_speed":10,"opacity":0.5,"z_order":1,"video_playback_mode":" X "})",
         R"({"z_order":1,"opacity":0.5,"playback_speed":10.0,"video_playback_mode":" X "})"},
        {R"({"source":{"type":"image","image_id":"a.png"},"ndi_ptz_preset":200})",
         R"({"source":{"type":"image","image_id":"a.png"},"ndi_ptz_preset":200})"},
    };
    expect_cases(cases);
}

TEST(LayerPatchJson, RefusalsUseTheReadersMessages) {
    const Case cases[] = {
        {"42", "error: invalid type: integer `42`, expected struct LayerPatch"},
        {"null", "error: invalid type: null, expected struct LayerPatch"},
        {R"({"opacity":1,"opacity":2})", "error: duplicate field `opacity`"},
        {R"({"opacity":null,"opacity":2})", "error: duplicate field `opacity`"},
        {R"({"cut_fill_mask_layer_id":null,"cut_fill_mask_layer_id":"L2"})",
         "error: duplicate field `cut_fill_mask_layer_id`"},
        {R"({"z_order":2.0})", "error: invalid type: floating point `2.0`, expected i32"},
        {R"({"ndi_ptz_preset":256})", "error: invalid value: integer `256`, expected u8"},
        {R"({"ndi_ptz_preset":-1})", "error: invalid value: integer `-1`, expected u8"},
        {R"({"lock_aspect_ratio":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"cut_fill_mask_layer_id":5})", "error: invalid type: integer `5`, expected a string"},
        {R"({"timeline_transition_override":"Cut"})",
         "error: unknown variant `Cut`, expected one of `fade`, `crossfade`, `blur`, `cut`, `push_merge`, "
         "`zoom_merge`, `parallax_merge`, `layer_move`"},
        {nulls(40), "error: invalid length 40, expected struct LayerPatch with 41 elements"},
        {nulls(42), "error: invalid length 42, expected 41 elements in sequence"},
    };
    expect_cases(cases);
}

TEST(LayerPatchJson, NestedPatchesWriteEveryMemberAndReadEitherForm) {
    const std::string twelve_nulls = R"("hsb":null,"black_key":null,"chroma_key":null,"mirror":null,)"
                                     R"("slide2d":null,"blur":null,"strobe":null,"border":null,"upscale":null,)"
                                     R"("frame_blend":null,"audio":null)";
    const Case cases[] = {
        {R"({"crop":{"top":0}})", R"({"crop":{"top":0,"bottom":null,"left":null,"right":null}})"},
        {R"({"crop":{"opacity":1}})", R"({"crop":{"top":null,"bottom":null,"left":null,"right":null}})"},
        {R"({"transform":{"rotation":90}})", R"({"transform":{"position":null,"scale":null,"rotation":90.0}})"},
        {R"({"transform":[null,null,45]})", R"({"transform":{"position":null,"scale":null,"rotation":45.0}})"},
        {R"({"transform":{"position":[1,-2]}})", R"({"transform":{"position":[1.0,-2.0],"scale":null,"rotation":null}})"},
        {R"({"shader_resolution":{"width":1920}})", R"({"shader_resolution":{"width":1920,"height":null}})"},
        {R"({"effects":{"hsb":null}})", R"({"effects":{)" + twelve_nulls + R"(,"user_effects":null}})"},
        {R"({"effects":{"user_effects":[]}})", R"({"effects":{)" + twelve_nulls + R"(,"user_effects":[]}})"},
        {R"({"crop":{"top":-5}})", "error: invalid value: integer `-5`, expected u32"},
        {R"({"crop":{"top":1.5}})", "error: invalid type: floating point `1.5`, expected u32"},
        {R"({"crop":true})", "error: invalid type: boolean `true`, expected struct CropPatch"},
        {R"({"transform":5})", "error: invalid type: integer `5`, expected struct TransformPatch"},
        {R"({"transform":[null,null]})", "error: invalid length 2, expected struct TransformPatch with 3 elements"},
        {R"({"transform":{"position":[1]}})", "error: invalid length 1, expected an array of length 2"},
        {R"({"transform":{"position":[1,2,3]}})", "error: invalid length 3, expected 2 elements in sequence"},
        {R"({"shader_resolution":[1]})",
         "error: invalid length 1, expected struct ShaderResolutionPatch with 2 elements"},
        {R"({"effects":"x"})", "error: invalid type: string \"x\", expected struct EffectsPatch"},
        {R"({"effects":[]})", "error: invalid length 0, expected struct EffectsPatch with 12 elements"},
        {R"({"effects":{"hsb":{"enabled":true},"hsb":null}})", "error: missing field `hue`"},
        {R"({"effects":{"hsb":null,"hsb":null}})", "error: duplicate field `hsb`"},
    };
    expect_cases(cases);
}

TEST(LayerPatchJson, WrittenPatchReadsBackEqualThroughEveryEntryPoint) {
    LayerPatch patch;
    patch.opacity = 0.3f;
    patch.cut_fill_mask_layer_id.emplace();
    patch.timeline_transition_override = switcher::TransitionType::layer_move;
    patch.crop.emplace().left = 12;
    patch.effects.emplace().audio.emplace().mute = true;
    patch.parameter_animations.emplace();

    const std::string text = switcher::layer_patch_to_text(patch);
    auto from_text = switcher::layer_patch_from_text(text);
    auto from_value = switcher::layer_patch_from_value(switcher::layer_patch_to_value(patch));
    auto from_buffered = switcher::layer_patch_from_buffered(json::parse_text(text));
    for (const auto* read : {&from_text, &from_value, &from_buffered}) {
        ASSERT_TRUE(*read) << read->error();
        EXPECT_EQ(**read, patch);
    }
    EXPECT_EQ(switcher::layer_patch_to_text(LayerPatch{}), "{}");
}

}  // namespace
