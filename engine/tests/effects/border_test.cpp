// The border and shadow group: everything but `enabled` must be sent.
#include <gtest/gtest.h>

#include <cmath>

#include "read_write.hpp"

namespace {

using effects::BorderEffect;
using effects_test::read_then_write;

const std::string kAllButEnabled =
    R"("x_offset":1,"y_offset":2,"size":4,"color":[1,0,0,1],"radius":250,"feather":3,"feather_opacity":0.5,)"
    R"("shadow_color":[0,0,1,0.25],"shadow_distance":5,"shadow_angle":90,"shadow_spread":0.1,)"
    R"("shadow_strength":0.75,"shadow_blur":6,"shadow_opacity":0.8)";

const std::string kWritten =
    R"({"enabled":false,"x_offset":1.0,"y_offset":2.0,"size":4.0,"color":[1.0,0.0,0.0,1.0],"radius":250.0,)"
    R"("feather":3.0,"feather_opacity":0.5,"shadow_color":[0.0,0.0,1.0,0.25],"shadow_distance":5.0,)"
    R"("shadow_angle":90.0,"shadow_spread":0.1,"shadow_strength":0.75,"shadow_blur":6.0,"shadow_opacity":0.8})";

std::string with(const std::string& members) { return "{" + members + "}"; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(BorderEffectJson, ObjectForm) {
    const std::string cases[][2] = {
        {with(kAllButEnabled), kWritten},
        {with(R"("enabled":true,)" + kAllButEnabled), replaced(kWritten, "false", "true")},
        {with(R"("unknown":{"deep":[null]},)" + kAllButEnabled), kWritten},
        {with(replaced(replaced(kAllButEnabled, R"("x_offset":1,)", ""), R"("size":4,)", "")),
         "error: missing field `x_offset`"},
        {with(kAllButEnabled + R"(,"radius":250)"), "error: duplicate field `radius`"},
        {with(replaced(kAllButEnabled, "[1,0,0,1]", "[1,0,0]")),
         "error: invalid length 3, expected an array of length 4"},
        {with(replaced(kAllButEnabled, "[1,0,0,1]", "[1,0,0,1,1]")),
         "error: invalid length 5, expected 4 elements in sequence"},
        {with(replaced(kAllButEnabled, R"("size":4)", R"("size":null)")), "error: invalid type: null, expected f32"},
        {"7", "error: invalid type: integer `7`, expected struct BorderEffect"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(read_then_write<BorderEffect>(input), expected) << input;
}

TEST(BorderEffectJson, ArrayFormNeedsAllFifteen) {
    const std::string full = "[false,1,2,4,[1,0,0,1],250,3,0.5,[0,0,1,0.25],5,90,0.1,0.75,6,0.8]";
    EXPECT_EQ(read_then_write<BorderEffect>(full), kWritten);
    EXPECT_EQ(read_then_write<BorderEffect>(replaced(full, ",0.8]", "]")),
              "error: invalid length 14, expected struct BorderEffect with 15 elements");
    EXPECT_EQ(read_then_write<BorderEffect>("[]"),
              "error: invalid length 1, expected struct BorderEffect with 15 elements");
}

TEST(BorderEffectDefaults, AsTabledAndRoundTrip) {
    EXPECT_EQ(json::to_text(BorderEffect{}),
              R"({"enabled":false,"x_offset":0.0,"y_offset":0.0,"size":0.0,"color":[1.0,1.0,1.0,1.0],)"
              R"("radius":0.0,"feather":0.0,"feather_opacity":1.0,"shadow_color":[0.0,0.0,0.0,0.5],)"
              R"("shadow_distance":0.0,"shadow_angle":45.0,"shadow_spread":0.0,"shadow_strength":1.0,)"
              R"("shadow_blur":0.0,"shadow_opacity":1.0})");
    EXPECT_EQ(effects_test::read<BorderEffect>(json::to_text(BorderEffect{})), BorderEffect{});
}

TEST(BorderEffectEquality, EveryMemberCounts) {
    BorderEffect other;
    other.shadow_color[3] = 0.6f;
    EXPECT_NE(BorderEffect{}, other);
    BorderEffect with_nan;
    with_nan.size = std::nanf("");
    const BorderEffect copy = with_nan;
    EXPECT_NE(copy, with_nan);
}

}  // namespace
