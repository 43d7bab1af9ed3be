// Redundancy, AirPlay and render-mode members of the settings document.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "settings/settings_json.hpp"
#include "support/json_cases.hpp"

namespace {

using settings::AirPlayReceiverNames;
using settings::RedundancyRole;
using settings::RedundancySettings;

using test_support::Case;
using test_support::read_then_write;

TEST(RedundancySettings, EveryMemberDefaultsInBothForms) {
    const std::string defaults = R"({"enabled":false,"role":"standalone","slave_engine_addr":"127.0.0.1:9000","timeout_ms":250})";
    const Case cases[] = {
        {"{}", defaults},
        {"[]", defaults},
        {R"([true,"master"])", R"({"enabled":true,"role":"master","slave_engine_addr":"127.0.0.1:9000","timeout_ms":250})"},
        {R"({"timeout_ms":10,"role":"slave","other":null})",
         R"({"enabled":false,"role":"slave","slave_engine_addr":"127.0.0.1:9000","timeout_ms":10})"},
        // A stored address is read as given, however malformed: old files must load.
        {R"({"slave_engine_addr":"   "})", R"({"enabled":false,"role":"standalone","slave_engine_addr":"   ","timeout_ms":250})"},
        {R"({"slave_engine_addr":"not an address"})",
         R"({"enabled":false,"role":"standalone","slave_engine_addr":"not an address","timeout_ms":250})"},
        {R"({"role":"Master"})",
         "error: unknown variant `Master`, expected one of `standalone`, `master`, `slave` at line 1 column 16"},
        {R"({"timeout_ms":-1})", "error: invalid value: integer `-1`, expected u64 at line 1 column 16"},
        {R"({"timeout_ms":2.5})", "error: invalid type: floating point `2.5`, expected u64 at line 1 column 17"},
        {R"({"enabled":1})", "error: invalid type: integer `1`, expected a boolean at line 1 column 12"},
        {R"({"enabled":true,"enabled":true})", "error: duplicate field `enabled` at line 1 column 25"},
        {R"([false,"slave","a:1",5,6])", "error: invalid length 5, expected 4 elements in sequence at line 1 column 25"},
        {R"("on")", R"(error: invalid type: string "on", expected struct RedundancySettings at line 1 column 4)"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<RedundancySettings>(c.input), c.expected) << c.input;
}

TEST(RedundancySettings, RelaysOnlyAsASwitchedOnMasterWithAnAddress) {
    struct RelayCase {
        bool enabled;
        RedundancyRole role;
        const char* address;
        std::optional<std::string> target;
    };
    const RelayCase cases[] = {
        {true, RedundancyRole::Master, " 10.0.0.2:9000 ", "10.0.0.2:9000"},
        {true, RedundancyRole::Master, "   ", std::nullopt},
        {false, RedundancyRole::Master, "10.0.0.2:9000", std::nullopt},
        {true, RedundancyRole::Slave, "10.0.0.2:9000", std::nullopt},
        {true, RedundancyRole::Standalone, "10.0.0.2:9000", std::nullopt},
    };
    for (const auto& c : cases) {
        RedundancySettings redundancy{c.enabled, c.role, c.address, 250};
        EXPECT_EQ(settings::relay_target(redundancy), c.target) << c.address;
    }
    EXPECT_EQ(settings::relay_step_timeout_ms({.timeout_ms = 10}), 50u);
    EXPECT_EQ(settings::relay_step_timeout_ms({.timeout_ms = 400}), 400u);
    // The longest wait a nanosecond timer can hold, not a wrapped negative one.
    const std::uint64_t longest = settings::relay_step_timeout_ms({.timeout_ms = UINT64_MAX});
    EXPECT_EQ(longest, 9'223'372'036'854u);
    EXPECT_GT(std::chrono::nanoseconds(std::chrono::milliseconds(longest)).count(), 0);
}

TEST(AirPlaySettings, AllFourMembersAreRequired) {
    const Case cases[] = {
        {R"({"resolution":"3840x2160@60","enable_h265":false,"enable_hls":true,"auto_start":false})",
         R"({"resolution":"3840x2160@60","enable_h265":false,"enable_hls":true,"auto_start":false})"},
        {R"(["1280x720@50",true,false,true])", R"({"resolution":"1280x720@50","enable_h265":true,"enable_hls":false,"auto_start":true})"},
        {R"({"resolution":"x","enable_h265":true,"enable_hls":true})", "error: missing field `auto_start` at line 1 column 55"},
        {R"(["x",true,true])", "error: invalid length 3, expected struct AirPlaySettings with 4 elements at line 1 column 15"},
        {R"({"resolution":"x","resolution":"y","enable_h265":true,"enable_hls":true,"auto_start":true})",
         "error: duplicate field `resolution` at line 1 column 30"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<settings::AirPlaySettings>(c.input), c.expected) << c.input;
}

TEST(EngineRenderMode, LowerCaseNamesOnly) {
    const Case cases[] = {
        {R"("hdr")", R"("hdr")"},
        {R"("sdr")", R"("sdr")"},
        {R"("HDR")", "error: unknown variant `HDR`, expected one of `sdr`, `hdr` at line 1 column 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<settings::EngineRenderMode>(c.input), c.expected) << c.input;
}

TEST(AirPlayReceiverNames, CleaningTrimsAndDropsWhatCannotBeShown) {
    const std::string three_byte = "\xe2\x82\xac";  // €
    std::string euro21, euro22;
    for (int i = 0; i < 21; ++i) euro21 += three_byte;
    euro22 = euro21 + three_byte;

    AirPlayReceiverNames names{
        {"  rx1  ", "  Stage Left  "},
        {"rx2", "   "},
        {"   ", "Nameless"},
        {"rx63", std::string(63, 'a')},
        {"rx64", std::string(64, 'a')},
        {"rx_euro21", euro21},
        {"rx_euro22", euro22},
        {"\xc2\xa0rx5", "Projector\xc2\xa0"},  // no-break spaces, pasted from a document
    };
    settings::sanitize_airplay_receiver_names(names);
    const AirPlayReceiverNames expected{
        {"rx1", "Stage Left"},
        {"rx63", std::string(63, 'a')},
        {"rx_euro21", euro21},
        {"rx5", "Projector"},
    };
    EXPECT_EQ(names, expected);

    AirPlayReceiverNames clash{{" rx", "Second"}, {"rx", "First"}};
    settings::sanitize_airplay_receiver_names(clash);
    EXPECT_EQ(clash, (AirPlayReceiverNames{{"rx", "Second"}}));  // " rx" sorts before "rx"
}

}  // namespace
