// The effect set as a whole: which groups it needs, what the absent ones
// become, the order it writes, and the neutral test the timeline relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "read_write.hpp"

namespace {

using effects::LayerEffects;
using effects_test::Case;
using effects_test::read_then_write;

const std::string kHsb = R"("hsb":{"hue":0,"saturation":0,"brightness":0})";
const std::string kBlackKey = R"("black_key":{"enabled":false,"strength":0.5,"contrast":0.5})";
const std::string kMirror = R"("mirror":{"mode":"off","offset_x":0,"offset_y":0})";
const std::string kSlide = R"("slide2d":{"enabled":false,"offset_x":0,"offset_y":0})";
const std::string kBorder = R"("border":[false,0,0,0,[1,1,1,1],0,0,1,[0,0,0,0.5],0,45,0,1,0,1])";
const std::string kRequired = kHsb + "," + kBlackKey + "," + kMirror + "," + kSlide + "," + kBorder;

std::string object(const std::string& members) { return "{" + members + "}"; }

std::string array_of(std::size_t count) {
    const std::string elements[] = {
        R"({"hue":0,"saturation":0,"brightness":0})", R"({"enabled":false,"strength":0.5,"contrast":0.5})",
        R"({"enabled":false,"color":[0,1,0],"tolerance":0.3,"softness":0.1,"spill":0.5})",
        R"({"mode":"off","offset_x":0,"offset_y":0})", "[false,0,0]", "[]", "[]",
        "[false,0,0,0,[1,1,1,1],0,0,1,[0,0,0,0.5],0,45,0,1,0,1]", "{}", "{}", "{}", "[]", "{}"};
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + elements[i];
    return text + "]";
}

TEST(LayerEffectsJson, RequiredAndDefaultedGroups) {
    const std::string neutral = effects::layer_effects_to_text(LayerEffects{});
    const std::string cases[][2] = {
        {"{}", "error: missing field `hsb`"},
        {object(kHsb + "," + kBlackKey), "error: missing field `mirror`"},
        {object(kRequired), neutral},
        {object(kRequired + R"(,"user_effects":[])"), neutral},
        {object(kRequired + R"(,"opacity":0.5,"version":{"major":2})"), neutral},
        {object(kRequired + R"(,"chroma_key":{})"), "error: missing field `enabled`"},
        {object(kRequired + R"(,"chroma_key":null)"), "error: invalid type: null, expected struct ChromaKeyEffect"},
        {object(kRequired + R"(,"user_effects":null)"), "error: invalid type: null, expected a sequence"},
        {object(kRequired + R"(,"blur":{},"blur":{})"), "error: duplicate field `blur`"},
        {array_of(5), "error: invalid length 7, expected struct LayerEffects with 12 elements"},
        {array_of(8), neutral},
        {array_of(12), neutral},
        {array_of(13), "error: invalid length 13, expected 12 elements in sequence"},
        {"null", "error: invalid type: null, expected struct LayerEffects"},
        {"true", "error: invalid type: boolean `true`, expected struct LayerEffects"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(read_then_write<LayerEffects>(input), expected) << input;
}

TEST(LayerEffectsJson, WritesTwelveMembersInDeclarationOrder) {
    const json::Node written = effects::to_node(LayerEffects{});
    std::vector<std::string> names;
    for (const auto& member : written.members) names.push_back(member.key);
    const std::vector<std::string> expected{"hsb",    "black_key", "chroma_key",  "mirror", "slide2d",
                                            "blur",   "strobe",    "border",      "upscale", "frame_blend",
                                            "audio",  "user_effects"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(effects::layer_effects_to_text(LayerEffects{}).starts_with(
        R"({"hsb":{"enabled":false,"hue":0.0,"saturation":0.0,"brightness":0.0,"contrast":0.0},)"));
    EXPECT_NE(effects::layer_effects_to_text(LayerEffects{}).find(R"("user_effects":[]})"), std::string::npos);
}

TEST(LayerEffectsNeutral, DefaultRoundTripsAndStaysNeutral) {
    const auto from_text = effects::layer_effects_from_text(effects::layer_effects_to_text(LayerEffects{}));
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_TRUE(effects::is_neutral(*from_text));
    // A value tree sorts members and widens floats; reading it back must still give the same set.
    const auto from_value = effects::layer_effects_from_value(effects::layer_effects_to_value(LayerEffects{}));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_TRUE(effects::is_neutral(*from_value));
}

TEST(LayerEffectsNeutral, AnySingleChangeWins) {
    using Change = void (*)(LayerEffects&);
    const Change changes[] = {
        [](LayerEffects& e) { e.hsb.contrast = 1.0f; },
        [](LayerEffects& e) { e.black_key.remove_black = false; },
        [](LayerEffects& e) { e.chroma_key.color[1] = 0.9f; },
        [](LayerEffects& e) { e.mirror.mode = effects::MirrorMode::y; },
        [](LayerEffects& e) { e.slide2d.offset_y = 1.0f; },
        [](LayerEffects& e) { e.blur.enabled = true; },
        [](LayerEffects& e) { e.strobe.color[3] = 0.5f; },
        [](LayerEffects& e) { e.border.shadow_color[3] = 0.6f; },
        [](LayerEffects& e) { e.upscale.mode = effects::LayerUpscaleMode::temporal; },
        [](LayerEffects& e) { e.frame_blend.hold = 0.1f; },
        [](LayerEffects& e) { e.audio.eq_high = 1.0f; },
        [](LayerEffects& e) { e.user_effects.push_back(effects::UserShaderEffect{}); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        LayerEffects changed;
        changes[i](changed);
        EXPECT_FALSE(effects::is_neutral(changed)) << "change " << i;
    }
}

TEST(LayerEffectsNeutral, NaNIsNeverNeutral) {
    LayerEffects with_nan;
    with_nan.blur.amount = std::nanf("");
    EXPECT_NE(with_nan, with_nan);
    EXPECT_FALSE(effects::is_neutral(with_nan));
    // The house writer keeps documents readable by writing NaN as 0.0 rather than null.
    const std::string written = effects::layer_effects_to_text(with_nan);
    EXPECT_NE(written.find(R"("blur":{"enabled":false,"amount":0.0})"), std::string::npos) << written;
}

TEST(LayerEffectsCopy, DeepCopySharesNothing) {
    LayerEffects original;
    effects::UserShaderEffect entry;
    entry.shader_id = "glow";
    entry.inputs["amount"] = json::Value(nlohmann::json(0.5));
    original.user_effects.push_back(entry);

    LayerEffects copy = original;
    EXPECT_EQ(copy, original);
    copy.user_effects[0].inputs["amount"].get() = 0.75;
    EXPECT_NE(copy, original);
    EXPECT_EQ(original.user_effects[0].inputs.at("amount").get(), nlohmann::json(0.5));
}

}  // namespace
