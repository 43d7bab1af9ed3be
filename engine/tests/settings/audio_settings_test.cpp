// Audio pipeline and mixer records: their JSON forms and the cleaning that
// the settings load and save apply.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/settings_json.hpp"
#include "support/json_cases.hpp"

namespace {

using settings::AudioMixerChannelSettings;
using settings::AudioMixerSettings;
using settings::AudioPipelineSettings;

using test_support::Case;
using test_support::read_then_write;

TEST(AudioPipelineSettings, ProfileAndOptionalOverrides) {
    const std::string defaults =
        R"({"latency_profile":"low","num_buffers":null,"buffer_ms":null,"startup_ms":null,"max_pending_ms":null})";
    const Case cases[] = {
        {"{}", defaults},
        {"[]", defaults},
        {R"({"num_buffers":100,"buffer_ms":null})",
         R"({"latency_profile":"low","num_buffers":100,"buffer_ms":null,"startup_ms":null,"max_pending_ms":null})"},
        {R"(["safe",null,20])",
         R"({"latency_profile":"safe","num_buffers":null,"buffer_ms":20,"startup_ms":null,"max_pending_ms":null})"},
        {R"({"latency_profile":"   "})",
         R"({"latency_profile":"   ","num_buffers":null,"buffer_ms":null,"startup_ms":null,"max_pending_ms":null})"},
        {R"({"latency_profile":null})", "error: invalid type: null, expected a string at line 1 column 23"},
        {R"({"buffer_ms":-5})", "error: invalid value: integer `-5`, expected u32 at line 1 column 15"},
        {R"({"buffer_ms":2.0})", "error: invalid type: floating point `2.0`, expected u32 at line 1 column 16"},
        {R"({"startup_ms":4294967296})", "error: invalid value: integer `4294967296`, expected u32 at line 1 column 24"},
        {R"(["low",1,2,3,4,5])", "error: invalid length 6, expected 5 elements in sequence at line 1 column 17"},
        {"1", "error: invalid type: integer `1`, expected struct AudioPipelineSettings at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<AudioPipelineSettings>(c.input), c.expected) << c.input;
}

TEST(AudioPipelineSettings, BlankProfileBecomesLow) {
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {{"   ", "low"}, {"", "low"}, {"safe", "safe"}, {" Safe ", " Safe "}};
    for (const auto& c : cases) {
        AudioPipelineSettings pipeline;
        pipeline.latency_profile = c.given;
        settings::normalize_latency_profile(pipeline);
        EXPECT_EQ(pipeline.latency_profile, c.kept) << c.given;
    }
}

TEST(AudioMixerSettings, ListsAreWrittenOnlyWhenNotEmpty) {
    const Case cases[] = {
        {"{}", "{}"},
        {R"({"persistent_inputs":["mic"]})", R"({"persistent_inputs":["mic"]})"},
        {R"({"channels":[["bus:aux","internal",1,false]],"persistent_inputs":[]})",
         R"({"channels":[{"channel_id":"bus:aux","bus_id":"internal","volume":1.0,"mute":false,"send_bus1":0.0,"send_bus2":0.0,"send_bus3":0.0,"send_bus4":0.0}]})"},
        {R"({"channels":[{"channel_id":"a","bus_id":"b","volume":0.5,"mute":true,"kind":"loopback","output_channels":null}]})",
         R"({"channels":[{"channel_id":"a","bus_id":"b","volume":0.5,"mute":true,"send_bus1":0.0,"send_bus2":0.0,"send_bus3":0.0,"send_bus4":0.0,"kind":"loopback"}]})"},
        {R"({"channels":[["bus:aux","internal",1]]})",
         "error: invalid length 3, expected struct AudioMixerChannelSettings with 11 elements at line 1 column 37"},
        {R"({"channels":[{"channel_id":"a","volume":1,"mute":false}]})", "error: missing field `bus_id` at line 1 column 55"},
        {R"({"channels":{}})", "error: invalid type: map, expected a sequence at line 1 column 14"},
        {R"({"persistent_inputs":[1]})", "error: invalid type: integer `1`, expected a string at line 1 column 23"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<AudioMixerSettings>(c.input), c.expected) << c.input;
}

TEST(AudioMixerSettings, PersistableChannelIds) {
    const struct {
        const char* id;
        bool kept;
    } cases[] = {{"screen:main:pgm", true}, {" BUS:aux ", true},  {"input:mic", true}, {"loopback:sys", true},
                 {"video:1", false},        {"screen", false},    {"", false},         {" x screen:a", false}};
    for (const auto& c : cases) EXPECT_EQ(settings::is_persistable_audio_mixer_channel_id(c.id), c.kept) << c.id;
}

AudioMixerChannelSettings channel(std::string id, std::string bus = "internal", float volume = 1.0f) {
    AudioMixerChannelSettings out;
    out.channel_id = std::move(id);
    out.bus_id = std::move(bus);
    out.volume = volume;
    return out;
}

TEST(AudioMixerSettings, CleaningNormalisesDropsAndSorts) {
    AudioMixerChannelSettings noisy = channel(" Screen:Main:PGM ", " ", 7.0f);
    noisy.send_bus1 = -0.5f;
    noisy.send_bus2 = 3.0f;
    noisy.send_bus3 = std::numeric_limits<float>::quiet_NaN();
    noisy.kind = "  ";
    noisy.output_device = " Built-In ";
    noisy.output_channels = "Stereo_1_2";

    AudioMixerSettings mixer{
        .channels = {channel("input:mic"), noisy, channel("bus:aux", "Bus1"), channel("BUS:AUX", "other"),
                     channel("video:1"), channel("   ")},
        .persistent_inputs = {"MIC", "  aux  ", "mic", " "},
    };
    settings::sanitize_audio_mixer_settings(mixer);

    AudioMixerChannelSettings cleaned = channel("screen:main:pgm", "internal", 4.0f);
    cleaned.send_bus2 = 1.0f;
    cleaned.output_device = "built-in";
    cleaned.output_channels = "stereo_1_2";
    const AudioMixerSettings expected{
        .channels = {channel("bus:aux", "bus1"), channel("input:mic"), cleaned},
        .persistent_inputs = {"aux", "mic"},
    };
    EXPECT_EQ(mixer, expected);

    AudioMixerSettings again = mixer;
    settings::sanitize_audio_mixer_settings(again);
    EXPECT_EQ(again, mixer);
}

}  // namespace
