// The upscale and frame blend groups: no member is required.
#include <gtest/gtest.h>

#include "read_write.hpp"

namespace {

using namespace effects;
using effects_test::Case;
using effects_test::read_then_write;

TEST(UpscaleEffectJson, ObjectAndArrayForms) {
    const Case cases[] = {
        {"{}", R"({"enabled":false,"factor":1.0,"quality":1,"mode":"spatial"})"},
        {"[true,2]", R"({"enabled":true,"factor":2.0,"quality":1,"mode":"spatial"})"},
        {"[false,1.5]", R"({"enabled":false,"factor":1.5,"quality":1,"mode":"spatial"})"},
        {R"({"quality":3,"mode":"temporal","factor":-3})",
         R"({"enabled":false,"factor":-3.0,"quality":3,"mode":"temporal"})"},
        {R"({"quality":3.0})", "error: invalid type: floating point `3.0`, expected u8"},
        {R"({"quality":256})", "error: invalid value: integer `256`, expected u8"},
        {R"({"quality":-1})", "error: invalid value: integer `-1`, expected u8"},
        {R"({"mode":"Spatial"})", "error: unknown variant `Spatial`, expected one of `spatial`, `temporal`"},
        {R"({"mode":""})", "error: unknown variant ``, expected one of `spatial`, `temporal`"},
        {R"({"mode":1})", "error: invalid type: integer `1`, expected variant identifier"},
        {R"({"mode":"spatial","mode":"temporal"})", "error: duplicate field `mode`"},
        {R"({"Enabled":true})", R"({"enabled":false,"factor":1.0,"quality":1,"mode":"spatial"})"},
        {"[false,1,1,\"spatial\",0]", "error: invalid length 5, expected 4 elements in sequence"},
        {"\"upscale\"", "error: invalid type: string \"upscale\", expected struct UpscaleEffect"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<UpscaleEffect>(c.input), c.expected) << c.input;
}

TEST(FrameBlendEffectJson, ObjectAndArrayForms) {
    const Case cases[] = {
        {"{}", R"({"enabled":false,"mode":0,"softness":0.5,"hold":0.0})"},
        {R"({"enabled":true})", R"({"enabled":true,"mode":0,"softness":0.5,"hold":0.0})"},
        {R"({"mode":1,"hold":0.25,"softness":4})", R"({"enabled":false,"mode":1,"softness":4.0,"hold":0.25})"},
        {R"({"mode":1.0})", "error: invalid type: floating point `1.0`, expected u8"},
        {R"({"mode":256})", "error: invalid value: integer `256`, expected u8"},
        {"[true,0,0.5,0,1]", "error: invalid length 5, expected 4 elements in sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<FrameBlendEffect>(c.input), c.expected) << c.input;
}

TEST(ScalingGroupDefaults, AsTabledAndRoundTrip) {
    EXPECT_EQ(UpscaleEffect{}, (UpscaleEffect{false, 1.0f, 1, LayerUpscaleMode::spatial}));
    EXPECT_EQ(FrameBlendEffect{}, (FrameBlendEffect{false, 0, 0.5f, 0.0f}));
    EXPECT_EQ(effects_test::read<UpscaleEffect>("{}"), UpscaleEffect{});
    EXPECT_EQ(effects_test::read<FrameBlendEffect>("[]"), FrameBlendEffect{});
    EXPECT_EQ(effects_test::read<UpscaleEffect>(json::to_text(UpscaleEffect{})), UpscaleEffect{});
    EXPECT_EQ(effects_test::read<FrameBlendEffect>(json::to_text(FrameBlendEffect{})), FrameBlendEffect{});
}

TEST(ScalingGroupEquality, EveryMemberCounts) {
    UpscaleEffect temporal;
    temporal.mode = LayerUpscaleMode::temporal;
    EXPECT_NE(UpscaleEffect{}, temporal);
    FrameBlendEffect held;
    held.hold = 0.1f;
    EXPECT_NE(FrameBlendEffect{}, held);
    FrameBlendEffect negative_zero;
    negative_zero.hold = -0.0f;
    EXPECT_EQ(FrameBlendEffect{}, negative_zero);
}

}  // namespace
