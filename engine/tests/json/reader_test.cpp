// The reader's messages reach clients in error replies word for word, so
// these tests compare whole messages, positions included.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/codec.hpp"

namespace sample {

struct Gain {
    std::uint32_t count = 0;
    float level = 0.0f;
    std::optional<std::string> label;  // optional by name, positional in arrays
    bool enabled = true;               // defaulted
    bool operator==(const Gain&) const = default;
};

const json::RecordDef kGain{"struct Gain",
                            {json::field<&Gain::count>("count"), json::field<&Gain::level>("level", json::required, "gain"),
                             json::field<&Gain::label>("label", json::optional),
                             json::field<&Gain::enabled>("enabled", json::defaulted)}};

void read_json(const json::Node& node, json::Context& context, Gain& out) { json::read_record(node, context, out, kGain); }
json::Node to_node(const Gain& value) { return json::write_record(value, kGain); }

struct Ping {
    bool operator==(const Ping&) const = default;
};
struct Holder {
    Gain gain;
    bool operator==(const Holder&) const = default;
};
struct Command {
    std::variant<Ping, Gain, Holder> kind;
};

const json::RecordDef kPing{"struct variant Command::Ping", {}, true};
const json::RecordDef kGainKind{"struct variant Command::Gain", kGain.fields};
const json::RecordDef kHolder{"struct variant Command::Holder", {json::field<&Holder::gain>("gain")}};
using V = std::variant<Ping, Gain, Holder>;
const json::TaggedDef kCommand = json::make_tagged(
    "cmd", "Command",
    {json::kind<V, 0>("ping", kPing), json::kind<V, 1>("gain", kGainKind), json::kind<V, 2>("holder", kHolder)});

void read_json(const json::Node& node, json::Context& context, Command& out) {
    json::read_tagged(node, context, &out.kind, kCommand);
}
json::Node to_node(const Command& value) { return json::write_tagged(&value.kind, value.kind.index(), kCommand); }

// A record that holds a tagged value, as a document holds a command.
struct Envelope {
    Command command;
};
const json::RecordDef kEnvelope{"struct Envelope", {json::field<&Envelope::command>("command")}};
void read_json(const json::Node& node, json::Context& context, Envelope& out) {
    json::read_record(node, context, out, kEnvelope);
}

}  // namespace sample

namespace {

using ValueMap = std::map<std::string, json::Value>;

std::string error_of_gain(std::string_view text) {
    auto result = json::from_text<sample::Gain>(text);
    return result ? std::string("<ok>") : result.error();
}

template <class T>
std::string error_of(std::string_view text) {
    auto result = json::from_text<T>(text);
    return result ? std::string("<ok>") : result.error();
}

struct Case {
    const char* input;
    const char* message;
};

TEST(JsonText, MalformedTextIsRefusedWithItsPosition) {
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"count\":1,}", "trailing comma at line 1 column 12"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"{\"count\" 1}", "expected `:` at line 1 column 10"},
        {"{\"count\":1} x", "trailing characters at line 1 column 13"},
        {"{\n  \"count\": nul\n}", "expected ident at line 2 column 15"},
        {"{count:1}", "key must be a string at line 1 column 2"},
        {"{\"a\":\"x\ty\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
        {"{\"a\":01}", "invalid number at line 1 column 7"},
        {"{\"a\":1e400}", "number out of range at line 1 column 10"},
        {"{\"a\":\"\\q\"}", "invalid escape at line 1 column 8"},
        {"{\"a\":\"\xff\"}", "invalid unicode code point at line 1 column 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of_gain(c.input), c.message) << c.input;
}

TEST(JsonText, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
    std::string deep(100000, '[');
    auto message = error_of_gain(deep);
    EXPECT_TRUE(message.starts_with("recursion limit exceeded")) << message;
}

TEST(JsonText, StringEscapesAndUnicodeDecode) {
    auto node = json::parse_text(R"(["a\"b\\c\/\n", "\u00e9\ud83d\ude00", "é"])");
    ASSERT_EQ(node.items.size(), 3u);
    EXPECT_EQ(node.items[0].text, "a\"b\\c/\n");
    EXPECT_EQ(node.items[1].text, "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(node.items[2].text, "\xc3\xa9");
}

TEST(JsonText, NumbersKeepTheirKind) {
    auto node = json::parse_text("[0, 18446744073709551615, -9223372036854775808, 18446744073709551616, -0, 1.0, 2e3]");
    const json::Kind expected[] = {json::Kind::Unsigned, json::Kind::Unsigned, json::Kind::Signed, json::Kind::Float,
                                   json::Kind::Float,    json::Kind::Float,    json::Kind::Float};
    ASSERT_EQ(node.items.size(), std::size(expected));
    for (std::size_t i = 0; i < node.items.size(); ++i) EXPECT_EQ(node.items[i].kind, expected[i]) << i;
    EXPECT_EQ(node.items[1].unsigned_value, 18446744073709551615ull);
}

TEST(JsonRecord, ValuesOfTheWrongKindNameWhatWasFoundAndWhatWasExpected) {
    const Case cases[] = {
        {R"({"count":1.5,"level":1})", "invalid type: floating point `1.5`, expected u32 at line 1 column 12"},
        {R"({"count":2.0,"level":1})", "invalid type: floating point `2.0`, expected u32 at line 1 column 12"},
        {R"({"count":-1,"level":1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
        {R"({"count":4294967296,"level":1})", "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
        {R"({"count":"5","level":1})", "invalid type: string \"5\", expected u32 at line 1 column 12"},
        {R"({"count":true,"level":1})", "invalid type: boolean `true`, expected u32 at line 1 column 13"},
        {R"({"count":null,"level":1})", "invalid type: null, expected u32 at line 1 column 13"},
        {R"({"count":[],"level":1})", "invalid type: sequence, expected u32 at line 1 column 11"},
        {R"({"count":{},"level":1})", "invalid type: map, expected u32 at line 1 column 11"},
        {R"({"count":1,"level":"x"})", "invalid type: string \"x\", expected f32 at line 1 column 22"},
        {R"({"count":1,"level":1e39})", "invalid value: floating point `1e39`, expected f32 at line 1 column 23"},
        {R"({"count":1,"level":1,"enabled":1})", "invalid type: integer `1`, expected a boolean at line 1 column 32"},
        {R"({"count":1,"level":1,"label":5})", "invalid type: integer `5`, expected a string at line 1 column 30"},
        {R"("x")", "invalid type: string \"x\", expected struct Gain at line 1 column 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of_gain(c.input), c.message) << c.input;
}

TEST(JsonRecord, ObjectFormMatchesNamesExactly) {
    const Case cases[] = {
        {R"({"level":1})", "missing field `count` at line 1 column 11"},
        {R"({"count":1})", "missing field `level` at line 1 column 11"},
        {R"({"count":1,"Level":1})", "missing field `level` at line 1 column 21"},
        {R"({"count":1,"count":2,"level":1})", "duplicate field `count` at line 1 column 18"},
        // A second name counts as the member itself.
        {R"({"count":1,"level":1,"gain":2})", "duplicate field `level` at line 1 column 27"},
        // Values are read in input order: a bad first value is reported before the repetition.
        {R"({"count":"x","count":2,"level":1})", "invalid type: string \"x\", expected u32 at line 1 column 12"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of_gain(c.input), c.message) << c.input;

    auto read = json::from_text<sample::Gain>(R"({"extra":{"deep":[1,{"x":null}]},"gain":0.5,"count":3,"label":null})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (sample::Gain{3, 0.5f, std::nullopt, true}));
}

TEST(JsonRecord, ArrayFormTakesMembersByPosition) {
    auto read = json::from_text<sample::Gain>(R"([7, 2, "x"])");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (sample::Gain{7, 2.0f, "x", true}));

    const Case cases[] = {
        // An optional member still needs its element; only defaulted ones may be left off.
        {"[7, 2]", "invalid length 2, expected struct Gain with 4 elements at line 1 column 6"},
        {"[]", "invalid length 0, expected struct Gain with 4 elements at line 1 column 2"},
        {R"([7, 2, null, true, 1])", "invalid length 5, expected 4 elements in sequence at line 1 column 21"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of_gain(c.input), c.message) << c.input;
}

TEST(JsonRecord, FixedArraysNeedExactlyTheirLength) {
    using Pair = std::array<float, 2>;
    const Case cases[] = {
        {"[1]", "invalid length 1, expected an array of length 2 at line 1 column 3"},
        {"[1,2,3]", "invalid length 3, expected 2 elements in sequence at line 1 column 7"},
        {"{}", "invalid type: map, expected an array of length 2 at line 1 column 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<Pair>(c.input), c.message) << c.input;
}

TEST(JsonRecord, AnInMemoryValueReadsAlikeButWithoutPositions) {
    nlohmann::json value = {{"count", -1}, {"level", 1}};
    auto result = json::from_value<sample::Gain>(value);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "invalid value: integer `-1`, expected u32");

    auto ok = json::from_value<sample::Gain>(nlohmann::json{{"count", 4}, {"level", 0.25}});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->count, 4u);
    EXPECT_EQ(ok->level, 0.25f);
}

TEST(JsonTagged, TagIsFoundAnywhereAndChecked) {
    auto read = json::from_text<sample::Command>(R"({"level":1,"count":2,"cmd":"gain"})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(std::get<sample::Gain>(read->kind).count, 2u);

    const Case cases[] = {
        {"5", "invalid type: integer `5`, expected internally tagged enum Command at line 1 column 1"},
        {"{}", "missing field `cmd` at line 1 column 2"},
        {"[]", "missing field `cmd` at line 1 column 2"},
        {R"({"cmd":"ping","cmd":"ping"})", "duplicate field `cmd` at line 1 column 19"},
        {R"({"cmd":"Ping"})", "unknown variant `Ping`, expected one of `ping`, `gain`, `holder` at line 1 column 13"},
        {R"({"cmd":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 8"},
        {R"({"cmd":null})", "invalid type: null, expected variant identifier at line 1 column 11"},
        // Once the tag is known the held members are read without a position.
        {R"({"cmd":"gain","level":1})", "missing field `count`"},
        {R"(["gain", 1])", "invalid length 1, expected struct variant Command::Gain with 4 elements"},
        {R"(["ping", null])", "invalid length 1, expected 0 elements in sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<sample::Command>(c.input), c.message) << c.input;

    // A unit kind skips whatever else the object holds.
    EXPECT_EQ(error_of<sample::Command>(R"({"x":[1,{}],"cmd":"ping","message_id":"?"})"), "<ok>");
}

TEST(JsonTagged, HeldBackValuesAcceptAKindNumberAndReportTheEnclosingPosition) {
    // Nested in a record read from text: errors among the held members carry
    // the place where the enclosing read stood (the end of the tagged object).
    EXPECT_EQ(error_of<sample::Envelope>(R"({"command":{"cmd":"gain","count":1}})"),
              "missing field `level` at line 1 column 35");
    // Inside a held-back value a tag may be the kind's number…
    auto nested = json::from_text<sample::Command>(R"({"cmd":"holder","gain":{"cmd":1}})");
    EXPECT_FALSE(nested);  // gain is a plain record here, so "cmd" is just skipped and count is missing
    EXPECT_EQ(nested.error(), "missing field `count`");

    auto node = json::parse_text(R"({"cmd":1,"count":3,"level":2})");
    auto buffered = json::from_buffered<sample::Command>(node);
    ASSERT_TRUE(buffered) << buffered.error();
    EXPECT_EQ(std::get<sample::Gain>(buffered->kind).count, 3u);

    auto out_of_range = json::from_buffered<sample::Command>(json::parse_text(R"({"cmd":3})"));
    ASSERT_FALSE(out_of_range);
    EXPECT_EQ(out_of_range.error(), "invalid value: integer `3`, expected variant index 0 <= i < 3");
    auto negative = json::from_buffered<sample::Command>(json::parse_text(R"({"cmd":-1})"));
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error(), "invalid type: integer `-1`, expected variant identifier");

    // …but read directly from text the number is refused.
    EXPECT_EQ(error_of<sample::Command>(R"({"cmd":1,"count":3,"level":2})"),
              "invalid type: integer `1`, expected variant identifier at line 1 column 8");
}

TEST(JsonValue, FreeFormValuesKeepNumberKindsAndTheLastRepeatedKey) {
    auto read = json::from_text<ValueMap>(
        R"({"n":3,"m":3.5,"big":18446744073709551615,"neg":-2,"k":1,"k":2,"o":{"b":1,"a":[null,true]}})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->at("n").get().is_number_unsigned());
    EXPECT_TRUE(read->at("m").get().is_number_float());
    EXPECT_EQ(read->at("big").get().get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_TRUE(read->at("neg").get().is_number_integer());
    EXPECT_EQ(read->at("k").get(), 2);
    EXPECT_EQ(read->at("o").dump(), R"({"a":[null,true],"b":1})");

    EXPECT_EQ(error_of<ValueMap>("null"), "invalid type: null, expected a map at line 1 column 4");
}

}  // namespace
