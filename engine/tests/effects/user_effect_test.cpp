// Entries of the user effect chain and their input animations.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "read_write.hpp"

namespace {

using effects::UserEffectParamAnimation;
using effects::UserShaderEffect;
using effects_test::Case;
using effects_test::read_then_write;

const char* const kAnimationDefaults =
    R"({"enabled":false,"waveform":"ramp","mode":"forward","speed_hz":0.25,"amount":1.0,"phase":0.0,)"
    R"("range_in":0.0,"range_out":1.0})";

TEST(UserShaderEffectJson, ObjectAndArrayForms) {
    const Case cases[] = {
        {R"({"shader_id":"glow"})",
         R"({"id":"","effect_type":"isf","shader_id":"glow","name":"","enabled":true,"inputs":{},"animations":{}})"},
        {R"({"id":"e1","effect_type":"ovfx","name":"n","enabled":false,"inputs":{},"animations":{}})",
         "error: missing field `shader_id`"},
        {R"({"shader_id":"s","effect_type":"ovfx","enabled":false})",
         R"({"id":"","effect_type":"ovfx","shader_id":"s","name":"","enabled":false,"inputs":{},"animations":{}})"},
        {R"({"shader_id":"s","effect_type":"ISF"})",
         "error: unknown variant `ISF`, expected one of `isf`, `tox`, `ovfx`"},
        {R"(["e1","tox","comp"])",
         R"({"id":"e1","effect_type":"tox","shader_id":"comp","name":"","enabled":true,"inputs":{},"animations":{}})"},
        {R"(["e1","tox"])", "error: invalid length 2, expected struct UserShaderEffect with 7 elements"},
        {"[]", "error: invalid length 2, expected struct UserShaderEffect with 7 elements"},
        {R"({"shader_id":"s","inputs":{"amount":1,"amount":2}})",
         R"({"id":"","effect_type":"isf","shader_id":"s","name":"","enabled":true,"inputs":{"amount":2},)"
         R"("animations":{}})"},
        {R"({"shader_id":"s","inputs":{},"inputs":{}})", "error: duplicate field `inputs`"},
        {R"({"shader_id":"s","animations":{"x":{"mode":"pingpong"}}})",
         "error: unknown variant `pingpong`, expected one of `forward`, `ping_pong`"},
        {R"({"shader_id":"s","animations":{"x":[true,"sine"]}})",
         R"({"id":"","effect_type":"isf","shader_id":"s","name":"","enabled":true,"inputs":{},)"
         R"("animations":{"x":{"enabled":true,"waveform":"sine","mode":"forward","speed_hz":0.25,"amount":1.0,)"
         R"("phase":0.0,"range_in":0.0,"range_out":1.0}}})"},
        {"1", "error: invalid type: integer `1`, expected struct UserShaderEffect"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<UserShaderEffect>(c.input), c.expected) << c.input;
}

TEST(UserShaderEffectJson, FreeFormInputsComeBackUnchanged) {
    const auto entry = effects_test::read<UserShaderEffect>(
        R"({"shader_id":"s","inputs":{"n":0.5,"colour":[1,0,0,1],"image":"__layer_input__",)"
        R"("nested":{"b":1,"a":[null]},"none":null}})");
    ASSERT_EQ(entry.inputs.size(), 5u);
    const nlohmann::json written = json::to_value(entry)["inputs"];
    EXPECT_EQ(written, nlohmann::json::parse(R"({"n":0.5,"colour":[1,0,0,1],"image":"__layer_input__",)"
                                             R"("nested":{"a":[null],"b":1},"none":null})"));
    EXPECT_EQ(effects_test::read<UserShaderEffect>(json::to_text(entry)), entry);
}

TEST(UserEffectParamAnimationJson, ObjectAndArrayForms) {
    const Case cases[] = {
        {"{}", kAnimationDefaults},
        {"[]", kAnimationDefaults},
        {R"({"waveform":"random","mode":"ping_pong","speed_hz":-3,"amount":5,"range_in":2})",
         R"({"enabled":false,"waveform":"random","mode":"ping_pong","speed_hz":-3.0,"amount":5.0,"phase":0.0,)"
         R"("range_in":2.0,"range_out":1.0})"},
        {R"({"waveform":"Random"})",
         "error: unknown variant `Random`, expected one of `ramp`, `triangle`, `sine`, `square`, `random`"},
        {R"({"phase":0,"phase":0})", "error: duplicate field `phase`"},
        {"[true,\"ramp\",\"forward\",1,1,0,0,1,0]", "error: invalid length 9, expected 8 elements in sequence"},
        {"null", "error: invalid type: null, expected struct UserEffectParamAnimation"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<UserEffectParamAnimation>(c.input), c.expected) << c.input;
}

TEST(UserEffectEquality, MapsCompareByNameNotOrder) {
    const auto one = effects_test::read<UserShaderEffect>(R"({"shader_id":"s","inputs":{"a":1,"b":[2]}})");
    const auto other = effects_test::read<UserShaderEffect>(R"({"shader_id":"s","inputs":{"b":[2],"a":1}})");
    EXPECT_EQ(one, other);

    UserShaderEffect shifted = one;
    shifted.animations["a"].phase = 0.5f;
    UserShaderEffect unshifted = one;
    unshifted.animations["a"];
    EXPECT_NE(shifted, unshifted);

    UserEffectParamAnimation negative_zero;
    negative_zero.phase = -0.0f;
    EXPECT_EQ(UserEffectParamAnimation{}, negative_zero);
}

}  // namespace
