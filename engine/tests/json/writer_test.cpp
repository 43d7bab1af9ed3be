#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "json/codec.hpp"
#include "json/number_format.hpp"

namespace {

TEST(JsonWriter, SingleFloatsUseTheirOwnShortestForm) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0.0"},        {-0.0f, "-0.0"},        {60.0f, "60.0"},          {0.1f, "0.1"},
        {0.78f, "0.78"},      {1.0f / 3.0f, "0.33333334"}, {100000.0f, "100000.0"}, {48000.0f, "48000.0"},
        {1e13f, "1e13"},      {1.5e-7f, "1.5e-7"},   {0.000001f, "0.000001"},   {-2.5f, "-2.5"},
        {16777216.0f, "16777216.0"}, {3.4028235e38f, "3.4028235e38"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::format_float(c.value), c.text) << c.text;
}

TEST(JsonWriter, DoublesAndWidenedFloats) {
    EXPECT_EQ(json::format_double(static_cast<double>(0.1f)), "0.10000000149011612");
    EXPECT_EQ(json::format_double(1e16), "1e16");
    EXPECT_EQ(json::format_double(1234567890123456.0), "1234567890123456.0");
    EXPECT_EQ(json::format_double(0.0001), "0.0001");
    EXPECT_EQ(json::format_double(0.00001), "0.00001");
    EXPECT_EQ(json::format_double(0.000001), "1e-6");
}

TEST(JsonWriter, NonFiniteValuesStayReadableNumbers) {
    // null would make the member unreadable on the next load.
    const float values[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float value : values) {
        std::string text = json::write_text(json::Node::from_float(value));
        auto back = json::from_text<float>(text);
        ASSERT_TRUE(back) << text << ": " << back.error();
        EXPECT_TRUE(std::isfinite(*back)) << text;
    }
}

TEST(JsonWriter, CompactAndPrettyLayouts) {
    json::Node root = json::Node::object();
    root.add("name", json::Node::from_string("a\"b\n\x01"));
    json::Node& list = root.add("list", json::Node::array());
    list.items.push_back(json::Node::from_float(1.0f));
    list.items.push_back(json::Node::from_unsigned(2));
    root.add("empty", json::Node::object());
    root.add("none", json::Node::array());
    root.add("flag", json::Node::from_bool(false));

    EXPECT_EQ(json::write_text(root),
              R"({"name":"a\"b\n\u0001","list":[1.0,2],"empty":{},"none":[],"flag":false})");
    EXPECT_EQ(json::write_text(root, json::Style::pretty),
              "{\n"
              "  \"name\": \"a\\\"b\\n\\u0001\",\n"
              "  \"list\": [\n"
              "    1.0,\n"
              "    2\n"
              "  ],\n"
              "  \"empty\": {},\n"
              "  \"none\": [],\n"
              "  \"flag\": false\n"
              "}");
}

TEST(JsonWriter, InMemoryValuesOrderMembersByNameAndWidenFloats) {
    json::Node root = json::Node::object();
    root.add("type", json::Node::from_string("solid"));
    root.add("color", json::Node::from_float(0.1f));
    EXPECT_EQ(json::value_from_node(root).dump(), R"({"color":0.10000000149011612,"type":"solid"})");
}

TEST(JsonWriter, TextRoundTripsThroughTheParser) {
    const char* text = R"({"a":[1,-2,3.5,"x",null,true],"b":{"c":{}}})";
    EXPECT_EQ(json::write_text(json::parse_text(text)), text);
}

}  // namespace
