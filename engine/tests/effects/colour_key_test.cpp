// The colour adjustment and keying groups as clients send and receive them.
#include <gtest/gtest.h>

#include <cmath>

#include "read_write.hpp"

namespace {

using effects::BlackKeyEffect;
using effects::ChromaKeyEffect;
using effects::HsbEffect;
using effects_test::Case;
using effects_test::read_then_write;

TEST(HsbEffectJson, ObjectAndArrayForms) {
    const Case cases[] = {
        {R"({"hue":1,"saturation":2,"brightness":3})",
         R"({"enabled":false,"hue":1.0,"saturation":2.0,"brightness":3.0,"contrast":0.0})"},
        {R"({"enabled":true,"contrast":5,"hue":1,"brightness":3})", "error: missing field `saturation`"},
        {R"({"enabled":true,"contrast":5})", "error: missing field `hue`"},
        {R"({"enabled":true,"enabled":true,"hue":1,"saturation":2,"brightness":3})",
         "error: duplicate field `enabled`"},
        {R"({"hue":720,"saturation":-500,"brightness":0.3,"Hue":"x","extra":[1,{}]})",
         R"({"enabled":false,"hue":720.0,"saturation":-500.0,"brightness":0.3,"contrast":0.0})"},
        {"[true,10,20,30]", R"({"enabled":true,"hue":10.0,"saturation":20.0,"brightness":30.0,"contrast":0.0})"},
        {"[true,10]", "error: invalid length 2, expected struct HsbEffect with 5 elements"},
        {"[]", "error: invalid length 1, expected struct HsbEffect with 5 elements"},
        {"[true,1,2,3,4,5]", "error: invalid length 6, expected 5 elements in sequence"},
        {"\"hsb\"", "error: invalid type: string \"hsb\", expected struct HsbEffect"},
        {R"({"hue":null,"saturation":2,"brightness":3})", "error: invalid type: null, expected f32"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<HsbEffect>(c.input), c.expected) << c.input;
}

TEST(BlackKeyEffectJson, ObjectAndArrayForms) {
    const Case cases[] = {
        {R"({"enabled":true,"strength":0.25,"contrast":0.75})",
         R"({"enabled":true,"strength":0.25,"contrast":0.75,"remove_black":true,"invert":false})"},
        {R"({"enabled":true,"contrast":0.75})", "error: missing field `strength`"},
        {"[false,0.1,0.2]",
         R"({"enabled":false,"strength":0.1,"contrast":0.2,"remove_black":true,"invert":false})"},
        {"[false,0.1,0.2,false,true]",
         R"({"enabled":false,"strength":0.1,"contrast":0.2,"remove_black":false,"invert":true})"},
        {"[false,0.1]", "error: invalid length 2, expected struct BlackKeyEffect with 5 elements"},
        {"1", "error: invalid type: integer `1`, expected struct BlackKeyEffect"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<BlackKeyEffect>(c.input), c.expected) << c.input;
}

TEST(ChromaKeyEffectJson, EveryMemberIsRequired) {
    const char* const names[] = {"enabled", "color", "tolerance", "softness", "spill"};
    for (std::size_t left_out = 0; left_out < std::size(names); ++left_out) {
        const char* const values[] = {"true", "[0,0,1]", "0.2", "0.3", "0.4"};
        std::string text = "{";
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (i == left_out) continue;
            if (text.size() > 1) text += ",";
            text += std::string("\"") + names[i] + "\":" + values[i];
        }
        text += "}";
        EXPECT_EQ(read_then_write<ChromaKeyEffect>(text), "error: missing field `" + std::string(names[left_out]) + "`")
            << text;
    }
}

TEST(ChromaKeyEffectJson, ColourIsExactlyThreeNumbers) {
    const Case cases[] = {
        {R"({"enabled":true,"color":[1,0,0.5],"tolerance":0.2,"softness":0.3,"spill":0.4})",
         R"({"enabled":true,"color":[1.0,0.0,0.5],"tolerance":0.2,"softness":0.3,"spill":0.4})"},
        {R"({"enabled":true,"color":[1,0],"tolerance":0.2,"softness":0.3,"spill":0.4})",
         "error: invalid length 2, expected an array of length 3"},
        {R"({"enabled":true,"color":[1,0,0,1],"tolerance":0.2,"softness":0.3,"spill":0.4})",
         "error: invalid length 4, expected 3 elements in sequence"},
        {"[true,[0,1,0],0.3,0.1]", "error: invalid length 4, expected struct ChromaKeyEffect with 5 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<ChromaKeyEffect>(c.input), c.expected) << c.input;
}

TEST(ColourKeyDefaults, AsTabled) {
    EXPECT_EQ(HsbEffect{}, (HsbEffect{false, 0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(BlackKeyEffect{}, (BlackKeyEffect{false, 0.5f, 0.5f, true, false}));
    EXPECT_TRUE(effects::default_remove_black());
    EXPECT_EQ(ChromaKeyEffect{}, (ChromaKeyEffect{false, {0.0f, 1.0f, 0.0f}, 0.3f, 0.1f, 0.5f}));
    EXPECT_EQ(json::to_text(ChromaKeyEffect{}),
              R"({"enabled":false,"color":[0.0,1.0,0.0],"tolerance":0.3,"softness":0.1,"spill":0.5})");
    EXPECT_EQ(json::to_text(BlackKeyEffect{}),
              R"({"enabled":false,"strength":0.5,"contrast":0.5,"remove_black":true,"invert":false})");
}

TEST(ColourKeyEquality, EveryMemberCounts) {
    BlackKeyEffect keep_black;
    BlackKeyEffect drop_black;
    drop_black.remove_black = false;
    EXPECT_NE(keep_black, drop_black);

    ChromaKeyEffect green;
    ChromaKeyEffect bluer = green;
    bluer.color[2] = 0.01f;
    EXPECT_NE(green, bluer);

    HsbEffect zero;
    HsbEffect negative_zero;
    negative_zero.hue = -0.0f;
    EXPECT_EQ(zero, negative_zero);
    HsbEffect not_a_number;
    not_a_number.hue = std::nanf("");
    EXPECT_NE(not_a_number, not_a_number);
}

TEST(ColourKeyRoundTrip, DefaultsReadBackEqual) {
    EXPECT_EQ(effects_test::read<HsbEffect>(json::to_text(HsbEffect{})), HsbEffect{});
    EXPECT_EQ(effects_test::read<BlackKeyEffect>(json::to_text(BlackKeyEffect{})), BlackKeyEffect{});
    EXPECT_EQ(effects_test::read<ChromaKeyEffect>(json::to_text(ChromaKeyEffect{})), ChromaKeyEffect{});
}

}  // namespace
