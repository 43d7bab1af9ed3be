// The mirror, slide, blur and strobe groups as clients send and receive them.
#include <gtest/gtest.h>

#include "read_write.hpp"

namespace {

using namespace effects;
using effects_test::Case;
using effects_test::read_then_write;

TEST(MirrorEffectJson, ObjectArrayAndMode) {
    const Case cases[] = {
        {R"({"mode":"xy","offset_x":250,"offset_y":-40})",
         R"({"enabled":false,"mode":"xy","offset_x":250.0,"offset_y":-40.0})"},
        {R"({"enabled":true,"mode":"x","offset_y":0})", "error: missing field `offset_x`"},
        {R"({"offset_x":0})", "error: missing field `mode`"},
        {R"({"mode":"X","offset_x":0,"offset_y":0})",
         "error: unknown variant `X`, expected one of `off`, `x`, `y`, `xy`"},
        {R"({"mode":{"y":null},"offset_x":0,"offset_y":0})",
         R"({"enabled":false,"mode":"y","offset_x":0.0,"offset_y":0.0})"},
        {R"({"Enabled":true,"enabled":true,"mode":"y","offset_x":0,"offset_y":0})",
         R"({"enabled":true,"mode":"y","offset_x":0.0,"offset_y":0.0})"},
        {R"({"enabled":true,"enabled":false})", "error: duplicate field `enabled`"},
        {"[]", "error: invalid length 1, expected struct MirrorEffect with 4 elements"},
        {R"([true,"x",10])", "error: invalid length 3, expected struct MirrorEffect with 4 elements"},
        {"null", "error: invalid type: null, expected struct MirrorEffect"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<MirrorEffect>(c.input), c.expected) << c.input;
}

TEST(Slide2dEffectJson, EveryMemberRequired) {
    const Case cases[] = {
        {R"({"offset_x":25,"offset_y":50})", "error: missing field `enabled`"},
        {"[false,25,50]", R"({"enabled":false,"offset_x":25.0,"offset_y":50.0})"},
        {"[]", "error: invalid length 0, expected struct Slide2dEffect with 3 elements"},
        {"[false,1,2,3]", "error: invalid length 4, expected 3 elements in sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<Slide2dEffect>(c.input), c.expected) << c.input;
}

TEST(BlurAndStrobeJson, AbsentMembersTakeTheirDefaults) {
    const Case blur[] = {
        {"{}", R"({"enabled":false,"amount":0.0})"},
        {"[true]", R"({"enabled":true,"amount":0.0})"},
        {R"({"amount":-3})", R"({"enabled":false,"amount":-3.0})"},
    };
    for (const auto& c : blur) EXPECT_EQ(read_then_write<BlurEffect>(c.input), c.expected) << c.input;

    const Case strobe[] = {
        {"{}", R"({"enabled":false,"color":[1.0,1.0,1.0,1.0],"speed":8.0,"fade":0.0})"},
        {"[]", R"({"enabled":false,"color":[1.0,1.0,1.0,1.0],"speed":8.0,"fade":0.0})"},
        {R"({"enabled":true,"speed":12})", R"({"enabled":true,"color":[1.0,1.0,1.0,1.0],"speed":12.0,"fade":0.0})"},
        {R"({"speed":0,"fade":7})", R"({"enabled":false,"color":[1.0,1.0,1.0,1.0],"speed":0.0,"fade":7.0})"},
        {R"({"color":[1,1,1]})", "error: invalid length 3, expected an array of length 4"},
        {R"({"color":[1,1,1,1,1]})", "error: invalid length 5, expected 4 elements in sequence"},
        {"[true,[1,0,0,1],8,0,1]", "error: invalid length 5, expected 4 elements in sequence"},
    };
    for (const auto& c : strobe) EXPECT_EQ(read_then_write<StrobeEffect>(c.input), c.expected) << c.input;
}

TEST(MotionGroupDefaults, AsTabledAndRoundTrip) {
    EXPECT_EQ(MirrorEffect{}, (MirrorEffect{false, MirrorMode::off, 0.0f, 0.0f}));
    EXPECT_EQ(Slide2dEffect{}, (Slide2dEffect{false, 0.0f, 0.0f}));
    EXPECT_EQ(BlurEffect{}, (BlurEffect{false, 0.0f}));
    EXPECT_EQ(StrobeEffect{}, (StrobeEffect{false, {1.0f, 1.0f, 1.0f, 1.0f}, 8.0f, 0.0f}));
    EXPECT_EQ(effects_test::read<StrobeEffect>("{}"), StrobeEffect{});
    EXPECT_EQ(effects_test::read<MirrorEffect>(json::to_text(MirrorEffect{})), MirrorEffect{});
    EXPECT_EQ(effects_test::read<Slide2dEffect>(json::to_text(Slide2dEffect{})), Slide2dEffect{});
    EXPECT_EQ(effects_test::read<BlurEffect>(json::to_text(BlurEffect{})), BlurEffect{});
    EXPECT_EQ(effects_test::read<StrobeEffect>(json::to_text(StrobeEffect{})), StrobeEffect{});
}

TEST(MotionGroupEquality, EveryMemberCounts) {
    StrobeEffect dimmer;
    dimmer.color[3] = 0.5f;
    EXPECT_NE(StrobeEffect{}, dimmer);
    MirrorEffect folded;
    folded.mode = MirrorMode::x;
    EXPECT_NE(MirrorEffect{}, folded);
    Slide2dEffect negative_zero;
    negative_zero.offset_x = -0.0f;
    EXPECT_EQ(Slide2dEffect{}, negative_zero);
}

}  // namespace
