// Output records, kinds, regions and canvas mappings as clients and the
// settings file exchange them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/settings_json.hpp"
#include "support/json_cases.hpp"

namespace {

using settings::OutputConfig;
using settings::OutputMapping;
using settings::OutputRegion;
using settings::OutputType;

using test_support::Case;
using test_support::read_then_write;

const std::string kDefaultRegion =
    R"({"source_screen":"main","source_bus":"pgm","source_rect":[0,0,1920,1080],"dest_position":[0,0],"dest_size":[1920,1080]})";
const std::string kDefaultMapping = R"({"canvas_size":[1920,1080],"regions":[)" + kDefaultRegion + "]}";

TEST(OutputType, OnlyTheExactKindStringsAreAccepted) {
    const std::string expected_kinds =
        "expected one of `display`, `satellite`, `orvane_display_link`, `aja`, `blackmagic`, `ndi`, `syphon`, `record`";
    const Case cases[] = {
        {R"("orvane_display_link")", R"("orvane_display_link")"},
        {R"("record")", R"("record")"},
        {R"("Display")", "error: unknown variant `Display`, " + expected_kinds + " at line 1 column 9"},
        {R"("hdmi")", "error: unknown variant `hdmi`, " + expected_kinds + " at line 1 column 6"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<OutputType>(c.input), c.expected) << c.input;
    EXPECT_EQ(settings::output_type_name(OutputType::Blackmagic), "blackmagic");
    EXPECT_EQ(static_cast<int>(OutputType::Record), 7);
}

TEST(OutputRegion, ObjectAndArrayFormsWithAbsentScreenAndBus) {
    const std::string half = R"("source_rect":[0,0,960,1080],"dest_position":[0,0],"dest_size":[960,1080])";
    const Case cases[] = {
        {R"({"source_screen":"main","source_bus":"pgm",)" + std::string(half) + "}",
         R"({"source_screen":"main","source_bus":"pgm",)" + half + "}"},
        {R"(["main","pgm",[0,0,960,1080],[0,0],[960,1080]])", R"({"source_screen":"main","source_bus":"pgm",)" + half + "}"},
        {R"({"source_screen":null,)" + half + "}", R"({"source_screen":null,"source_bus":null,)" + half + "}"},
        {R"({"dest_size":[1,1],"source_rect":[0,0,1,1],"dest_position":[5,5],"extra":[true]})",
         R"({"source_screen":null,"source_bus":null,"source_rect":[0,0,1,1],"dest_position":[5,5],"dest_size":[1,1]})"},
        {R"({"source_rect":[0,0,1,1],"dest_position":[0,0]})", "error: missing field `dest_size` at line 1 column 47"},
        {R"({"source_rect":[0,0,1,1],"source_rect":[0,0,1,1],"dest_position":[0,0],"dest_size":[1,1]})",
         "error: duplicate field `source_rect` at line 1 column 38"},
        {R"(["main","pgm",[0,0,1,1],[0,0]])", "error: invalid length 4, expected struct OutputRegion with 5 elements at line 1 column 30"},
        {R"({"source_rect":[0,0,1],"dest_position":[0,0],"dest_size":[1,1]})",
         "error: invalid length 3, expected an array of length 4 at line 1 column 22"},
        {R"({"source_rect":[0,0,-1,1],"dest_position":[0,0],"dest_size":[1,1]})",
         "error: invalid value: integer `-1`, expected u32 at line 1 column 22"},
        {R"({"source_rect":[0,0,4294967296,1],"dest_position":[0,0],"dest_size":[1,1]})",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<OutputRegion>(c.input), c.expected) << c.input;
}

TEST(OutputMapping, CurrentOlderAndIncompleteForms) {
    const Case cases[] = {
        {R"({"canvas_size":[3840,1080],"regions":[]})", R"({"canvas_size":[3840,1080],"regions":[]})"},
        {R"({"output_size":[1280,720],"source_rect":[0,0,1920,1080]})",
         R"({"canvas_size":[1280,720],"regions":[{"source_screen":"main","source_bus":"pgm","source_rect":[0,0,1920,1080],"dest_position":[0,0],"dest_size":[1280,720]}]})"},
        // The current form wins over the older one when both are complete.
        {R"({"output_size":[1280,720],"source_rect":[0,0,1,1],"canvas_size":[640,480],"regions":[]})",
         R"({"canvas_size":[640,480],"regions":[]})"},
        // An incomplete mapping falls back to the default, losing what it held.
        {R"({"canvas_size":[3840,2160]})", kDefaultMapping},
        {R"({"regions":[]})", kDefaultMapping},
        {R"({"output_size":[1280,720]})", kDefaultMapping},
        {R"({"canvas_size":[3840,2160],"output_size":[1280,720]})", kDefaultMapping},
        {"{}", kDefaultMapping},
        // A repeated key replaces the earlier value.
        {R"({"canvas_size":[1,1],"regions":[],"canvas_size":[2,2]})", R"({"canvas_size":[2,2],"regions":[]})"},
        {R"({"canvas_size":[1920,1080],"regions":[],"output_size":"big"})",
         R"(error: invalid type: string "big", expected an array of length 2 at line 1 column 59)"},
        {R"({"canvas_size":null,"regions":[]})", "error: invalid type: null, expected an array of length 2 at line 1 column 19"},
        {R"({"canvas_size":[1,1],"regions":[{}]})", "error: missing field `source_rect` at line 1 column 34"},
        {R"([[1920,1080],[]])", "error: invalid type: sequence, expected struct OutputMapping at line 1 column 16"},
        {R"("mapping")", R"(error: invalid type: string "mapping", expected struct OutputMapping at line 1 column 9)"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<OutputMapping>(c.input), c.expected) << c.input;
}

TEST(OutputMapping, DefaultHoldsOneRegionOfTheMainProgramme) {
    const OutputMapping mapping;
    ASSERT_EQ(mapping.regions.size(), 1u);
    EXPECT_EQ(settings::to_text(mapping), kDefaultMapping);
}

const std::string kRequiredOnly = R"("id":"out","output_type":"ndi","enabled":false,"device_id":"Stage")";
const std::string kNullOptions =
    R"("display_system_id":null,"satellite_hevc_main10":null,"satellite_codec":null,"satellite_quality":null,)"
    R"("satellite_audio_enabled":null,"satellite_audio_input":null,"satellite_remote_keyboard_enabled":null,)"
    R"("display_link_lx_enabled":null,"display_link_lx_10bit":null,"display_link_hx_enabled":null,)"
    R"("display_link_hx_quality":null,"friendly_name":null,"display_mode":null,"ndi_mode":null,)"
    R"("ndi_audio_enabled":null,"ndi_audio_input":null,"record_path":null,"record_codec":null,)"
    R"("record_bitrate":null,"record_fps":null,"record_audio_enabled":null,"record_audio_input":null,)";

// The four required values, `nulls` absent options, then `tail`.
std::string array_of(std::size_t nulls, std::string_view tail) {
    std::string text = R"(["out","ndi",false,"Stage")";
    for (std::size_t i = 0; i < nulls; ++i) text += ",null";
    return text + std::string(tail) + "]";
}

TEST(OutputConfig, MembersAcrossBothForms) {
    const std::string full = "{" + kRequiredOnly + "," + kNullOptions + R"("mapping":)" + kDefaultMapping + "}";
    const Case cases[] = {
        {"{" + kRequiredOnly + R"(,"mapping":{}})", full},
        {R"({"mapping":{},"device_id":"Stage","enabled":false,"output_type":"ndi","id":"out","ignored":{"a":1}})", full},
        {"{" + kRequiredOnly + R"(,"display_system_id":null,"mapping":{}})", full},
        {"{" + kRequiredOnly + R"(,"record_bitrate":100000,"mapping":{}})",
         full.substr(0, full.find(R"("record_bitrate":null)")) + R"("record_bitrate":100000)" +
             full.substr(full.find(R"("record_bitrate":null)") + 21)},
        {"{" + kRequiredOnly + "}", "error: missing field `mapping` at line 1 column 68"},
        {R"({"mapping":{}})", "error: missing field `id` at line 1 column 14"},
        {R"({"id":"a","output_type":"ndi","enabled":null,"device_id":"x","mapping":{}})",
         "error: invalid type: null, expected a boolean at line 1 column 44"},
        {R"({"id":"a","id":"a","output_type":"ndi","enabled":true,"device_id":"x","mapping":{}})",
         "error: duplicate field `id` at line 1 column 14"},
        {"{" + kRequiredOnly + R"(,"record_bitrate":-1,"mapping":{}})",
         "error: invalid value: integer `-1`, expected u32 at line 1 column 87"},
        {"{" + kRequiredOnly + R"(,"record_bitrate":1.5,"mapping":{}})",
         "error: invalid type: floating point `1.5`, expected u32 at line 1 column 88"},
        {"{" + kRequiredOnly + R"(,"record_fps":4294967296,"mapping":{}})",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 91"},
        {array_of(22, ",{}"), full},
        {array_of(22, ""), "error: invalid length 26, expected struct OutputConfig with 27 elements at line 1 column 137"},
        {array_of(22, ",{},null"), "error: invalid length 28, expected 27 elements in sequence at line 1 column 145"},
        {"true", "error: invalid type: boolean `true`, expected struct OutputConfig at line 1 column 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<OutputConfig>(c.input), c.expected) << c.input;
}

TEST(OutputConfig, DefaultRecordAndInMemoryValueOrder) {
    const OutputConfig output;
    EXPECT_EQ(output.id, "output1");
    EXPECT_EQ(output.output_type, OutputType::Display);
    EXPECT_TRUE(output.enabled);
    EXPECT_EQ(output.device_id, "0");
    EXPECT_EQ(output.mapping, OutputMapping{});

    const nlohmann::json value = settings::to_value(output);
    ASSERT_EQ(value.size(), 27u);
    EXPECT_EQ(value.begin().key(), "device_id");  // name order, as the output list answer shows it
    auto back = settings::from_value<OutputConfig>(value);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, output);
}

TEST(OutputCreateRequest, ScreenBesideTheRecordMembers) {
    auto request = settings::from_text<settings::OutputCreateRequest>(
        R"({"screen_id":"main","id":"rec","output_type":"record","enabled":true,"device_id":"record","mapping":{}})");
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->screen_id, "main");
    OutputConfig expected;
    expected.id = "rec";
    expected.output_type = OutputType::Record;
    expected.device_id = "record";
    EXPECT_EQ(request->output, expected);

    const Case failures[] = {
        {R"({"screen_id":"main","id":"rec"})", "error: missing field `output_type` at line 1 column 31"},
        {R"({"screen_id":1,"id":"rec"})", "error: invalid type: integer `1`, expected a string at line 1 column 14"},
        {R"(["main"])", "error: invalid type: sequence, expected struct OutputCreateRequest at line 1 column 8"},
    };
    for (const auto& c : failures) {
        auto failed = settings::from_text<settings::OutputCreateRequest>(c.input);
        ASSERT_FALSE(failed) << c.input;
        EXPECT_EQ("error: " + failed.error(), c.expected) << c.input;
    }
}

}  // namespace
