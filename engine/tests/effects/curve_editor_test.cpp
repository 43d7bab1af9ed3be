// The curve editor: its JSON form, and how a channel's curve and key are read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "read_write.hpp"

namespace {

using effects::LayerCurveChannel;
using effects::LayerCurveEditor;
using effects::LayerCurvePoint;
using effects_test::Case;
using effects_test::read_then_write;

TEST(CurveEditorJson, EditorChannelAndPointForms) {
    const char* const blank_channel =
        R"({"channels":{"a":{"scope":"","param_key":"","label":"","edited":false,"points":[]}}})";
    const Case cases[] = {
        {"{}", "{}"},
        {"[]", "{}"},
        {R"({"channels":{}})", "{}"},
        {R"({"channels":{"a":{}}})", blank_channel},
        {R"({"channels":{"a":[]}})", blank_channel},
        {R"({"channels":{"a":{"current":0.4}}})", blank_channel},
        {R"({"channels":{"a":{"label":"first"},"a":{}}})", blank_channel},
        {R"([{"a":{}}])", blank_channel},
        {R"({"channels":{"a":{"range_min":null,"range_max":0}}})",
         R"({"channels":{"a":{"scope":"","param_key":"","label":"","edited":false,"points":[],"range_max":0.0}}})"},
        {R"({"channels":{"a":["effects","effects.blur.amount","Blur",true,[[0.5],[],{}],-1,2]}})",
         R"({"channels":{"a":{"scope":"effects","param_key":"effects.blur.amount","label":"Blur","edited":true,)"
         R"("points":[{"t":0.5,"v":0.0},{"t":0.0,"v":0.0},{"t":0.0,"v":0.0}],"range_min":-1.0,"range_max":2.0}}})"},
        {R"({"channels":{"a":{"points":[{"t":1,"v":2},{"t":0.5,"v":-1}]}}})",
         R"({"channels":{"a":{"scope":"","param_key":"","label":"","edited":false,)"
         R"("points":[{"t":1.0,"v":2.0},{"t":0.5,"v":-1.0}]}}})"},
        {R"({"channels":{"a":{"points":[],"points":[]}}})", "error: duplicate field `points`"},
        {R"({"channels":{"a":["","","",false,[],null,null,1]}})",
         "error: invalid length 8, expected 7 elements in sequence"},
        {R"({"channels":{"a":{"points":[[0,1,2]]}}})", "error: invalid length 3, expected 2 elements in sequence"},
        {R"([{},{}])", "error: invalid length 2, expected 1 element in sequence"},
        // Beyond the 32-bit range a number is refused, so every stored editor writes back readable.
        {R"({"channels":{"a":{"points":[{"t":1e39}]}}})", "error: invalid value: floating point `1e39`, expected f32"},
        {R"({"channels":{"a":{"range_min":-1e39}}})", "error: invalid value: floating point `-1e39`, expected f32"},
        {R"({"channels":5})", "error: invalid type: integer `5`, expected a map"},
        {R"("curves")", "error: invalid type: string \"curves\", expected struct LayerCurveEditor"},
        {R"({"channels":{"a":3}})", "error: invalid type: integer `3`, expected struct LayerCurveChannel"},
        {R"({"channels":{"a":{"points":[true]}}})", "error: invalid type: boolean `true`, expected struct LayerCurvePoint"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<LayerCurveEditor>(c.input), c.expected) << c.input;
}

TEST(CurveEditorJson, EmptinessAndDeepCopy) {
    EXPECT_TRUE(effects_test::read<LayerCurveEditor>("{}").is_empty());
    LayerCurveEditor editor = effects_test::read<LayerCurveEditor>(R"({"channels":{"":{}}})");
    EXPECT_FALSE(editor.is_empty());
    LayerCurveEditor copy = editor;
    copy.channels.at("").points.push_back({0.5f, 0.5f});
    EXPECT_TRUE(editor.channels.at("").points.empty());
}

TEST(CurveSampling, PositionsAlongTheCurve) {
    const float just_after = std::nextafter(0.3f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    struct SampleCase {
        const char* what;
        std::vector<LayerCurvePoint> points;
        float position;
        std::optional<float> expected;
    };
    const SampleCase cases[] = {
        {"before the first point", {{0.25f, 0.4f}, {0.75f, 0.8f}}, 0.1f, 0.4f},
        {"at the first point", {{0.25f, 0.4f}, {0.75f, 0.8f}}, 0.25f, 0.4f},
        {"between two points", {{0.25f, 0.4f}, {0.75f, 0.8f}}, 0.5f, 0.6f},
        {"after the last point", {{0.25f, 0.4f}, {0.75f, 0.8f}}, 0.9f, 0.8f},
        {"stored out of order", {{0.75f, 0.8f}, {0.25f, 0.4f}}, 0.5f, 0.6f},
        {"position below 0 counts as 0", {{0.0f, 0.2f}, {1.0f, 1.0f}}, -5.0f, 0.2f},
        {"position above 1 counts as 1", {{0.0f, 0.2f}, {1.0f, 0.6f}}, 7.0f, 0.6f},
        {"equal t: first pair that holds p", {{0.0f, 0.0f}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1.0f, 1.0f}}, 0.5f, 0.2f},
        {"equal t: later pair beyond it", {{0.0f, 0.0f}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1.0f, 1.0f}}, 0.75f, 0.9f},
        {"neighbours closer than 2^-23", {{0.3f, 0.1f}, {just_after, 0.9f}, {1.0f, 1.0f}}, just_after, 0.1f},
        {"result clamped above", {{0.0f, -1.0f}, {1.0f, 2.0f}}, 0.75f, 1.0f},
        {"result clamped below", {{0.0f, -1.0f}, {1.0f, 2.0f}}, 0.1f, 0.0f},
        {"non-finite points ignored", {{inf, 0.9f}, {0.0f, std::nanf("")}, {0.5f, 0.3f}}, 0.0f, 0.3f},
        {"no usable point", {{0.5f, inf}}, 0.5f, std::nullopt},
        {"no point at all", {}, 0.5f, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto sampled = effects::sample_curve(c.points, c.position);
        ASSERT_EQ(sampled.has_value(), c.expected.has_value()) << c.what;
        if (c.expected) {
            EXPECT_FLOAT_EQ(*sampled, *c.expected) << c.what;
        }
    }
}

TEST(CurveSampling, DrivenParameterKey) {
    struct KeyCase {
        const char* channel_id;
        const char* param_key;
        const char* expected;
    };
    const KeyCase cases[] = {
        {"effects:effects.hsb.hue", "", "effects.hsb.hue"},
        {"opacity", "", "opacity"},
        {"layer:", "", ""},
        {"  layer : position.x  ", "", "position.x"},
        {"layer:a:b", "", "a:b"},
        {"ignored:x", "  effects.blur.amount ", "effects.blur.amount"},
        {"", "   ", ""},
    };
    for (const auto& c : cases) {
        LayerCurveChannel channel;
        channel.param_key = c.param_key;
        EXPECT_EQ(effects::driven_parameter_key(c.channel_id, channel), c.expected) << c.channel_id;
    }
}

}  // namespace
