// The audio group: every member has a value for absence.
#include <gtest/gtest.h>

#include "read_write.hpp"

namespace {

using effects::AudioEffect;
using effects_test::Case;
using effects_test::read_then_write;

TEST(AudioEffectJson, ObjectAndArrayForms) {
    const char* const neutral = R"({"volume":1.0,"mute":false,"gain_db":0.0,"eq_low":0.0,"eq_mid":0.0,"eq_high":0.0})";
    const Case cases[] = {
        {"{}", neutral},
        {"[]", neutral},
        {R"({"mute":true})", R"({"volume":1.0,"mute":true,"gain_db":0.0,"eq_low":0.0,"eq_mid":0.0,"eq_high":0.0})"},
        {"[0.25,true]", R"({"volume":0.25,"mute":true,"gain_db":0.0,"eq_low":0.0,"eq_mid":0.0,"eq_high":0.0})"},
        {R"({"volume":3,"gain_db":-6,"other":"x"})",
         R"({"volume":3.0,"mute":false,"gain_db":-6.0,"eq_low":0.0,"eq_mid":0.0,"eq_high":0.0})"},
        {R"({"volume":-1.0})", R"({"volume":-1.0,"mute":false,"gain_db":0.0,"eq_low":0.0,"eq_mid":0.0,"eq_high":0.0})"},
        {R"({"volume":1,"volume":1})", "error: duplicate field `volume`"},
        {R"({"mute":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"eq_low":null})", "error: invalid type: null, expected f32"},
        {"[1,false,0,0,0,0,0]", "error: invalid length 7, expected 6 elements in sequence"},
        {"false", "error: invalid type: boolean `false`, expected struct AudioEffect"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<AudioEffect>(c.input), c.expected) << c.input;
}

TEST(AudioEffectDefaults, AsTabledAndRoundTrip) {
    EXPECT_EQ(AudioEffect{}, (AudioEffect{1.0f, false, 0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(AudioEffect::default_volume(), 1.0f);
    EXPECT_EQ(effects_test::read<AudioEffect>(json::to_text(AudioEffect{})), AudioEffect{});
}

TEST(AudioEffectEquality, BandGainsCount) {
    AudioEffect brighter;
    brighter.eq_high = 3.0f;
    EXPECT_NE(AudioEffect{}, brighter);
}

}  // namespace
