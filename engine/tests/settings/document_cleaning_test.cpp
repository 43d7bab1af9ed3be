// What the load and the save clean in a settings document, and which of
// those changes count towards a write-back.
#include <gtest/gtest.h>

#include <functional>

#include "settings/document_cleaning.hpp"

namespace {

using settings::AppSettings;
using settings::CleanupCounts;
using settings::OutputConfig;
using settings::OutputRegion;
using settings::ScreenOutputSettings;

OutputConfig output_showing(std::optional<std::string> screen, std::optional<std::string> bus) {
    OutputConfig config;
    config.mapping.regions[0].source_screen = std::move(screen);
    config.mapping.regions[0].source_bus = std::move(bus);
    return config;
}

OutputConfig named(const char* id) {
    OutputConfig config;
    config.id = id;
    return config;
}

const OutputRegion& first_region(const AppSettings& document, std::size_t group = 0) {
    return document.outputs.at(group).outputs.at(0).mapping.regions.at(0);
}

struct LoadCase {
    const char* name;
    std::function<void(AppSettings&)> arrange;
    CleanupCounts counts;
    std::function<void(const AppSettings&)> check;
};

TEST(LoadCleaning, CountsOnlyWhatMustBeWrittenBack) {
    using Screens = std::vector<std::string>;
    const LoadCase cases[] = {
        {"empty screen list", [](AppSettings& d) { d.switcher_screens = {}; }, {},
         [](const AppSettings& d) { EXPECT_EQ(d.switcher_screens, Screens{"main"}); }},
        {"repeats", [](AppSettings& d) { d.switcher_screens = {"cam", "cam", "main"}; }, {},
         [](const AppSettings& d) { EXPECT_EQ(d.switcher_screens, (Screens{"cam", "main"})); }},
        {"main missing", [](AppSettings& d) { d.switcher_screens = {"cam"}; }, {},
         [](const AppSettings& d) { EXPECT_EQ(d.switcher_screens, (Screens{"main", "cam"})); }},
        {"virtual and blank screens", [](AppSettings& d) { d.switcher_screens = {"main", "__grid_program_1", " "}; },
         {.switcher = 2}, [](const AppSettings& d) { EXPECT_EQ(d.switcher_screens, Screens{"main"}); }},
        {"profiles of main, unknown and virtual screens",
         [](AppSettings& d) {
             d.screen_compositions = {{"main", {60.0, 1280, 720}},
                                      {"ghost", {60.0, 1280, 720}},
                                      {"__timeline_preview_1", {60.0, 1280, 720}}};
         },
         {.compositions = 1, .scoped_profiles_removed = 2},
         [](const AppSettings& d) { EXPECT_TRUE(d.screen_compositions.empty()); }},
        {"profile of the main size",
         [](AppSettings& d) {
             d.switcher_screens = {"main", "cam", "led"};
             d.screen_compositions = {{"cam", {60.0, 1920, 1080}}, {"led", {60.0, 3840, 1080}}};
         },
         {.redundant_profiles_removed = 1},
         [](const AppSettings& d) {
             EXPECT_EQ(d.screen_compositions, (settings::ScreenCompositions{{"led", {60.0, 3840, 1080}}}));
         }},
        {"profile rate differs",
         [](AppSettings& d) {
             d.composition.target_fps = 50.0;
             d.switcher_screens = {"main", "cam"};
             d.screen_compositions = {{"cam", {30.0, 1280, 720}}};
         },
         {.normalized_profiles = 1},
         [](const AppSettings& d) { EXPECT_EQ(d.screen_compositions.at("cam").target_fps, 50.0); }},
        {"main rate below the limit", [](AppSettings& d) { d.composition.target_fps = 10.0; }, {},
         [](const AppSettings& d) { EXPECT_EQ(d.composition.target_fps, 24.0); }},
        {"labels",
         [](AppSettings& d) {
             d.screen_labels = {{"__grid_preview_1", "Grid"}, {"cam", "  "}, {"ghost", "Ghost"}};
         },
         {.labels = 2},
         [](const AppSettings& d) { EXPECT_EQ(d.screen_labels, (settings::ScreenLabels{{"main", "LED"}})); }},
        {"old default group joins main in its first place",
         [](AppSettings& d) {
             d.outputs = {{" Default", {named("B")}}, {"main", {named("A")}}};
         },
         {},
         [](const AppSettings& d) {
             ASSERT_EQ(d.outputs.size(), 1u);
             EXPECT_EQ(d.outputs[0].screen_id, "main");
             EXPECT_EQ(d.outputs[0].outputs[0].id, "B");
             EXPECT_EQ(d.outputs[0].outputs[1].id, "A");
         }},
        {"virtual output group",
         [](AppSettings& d) { d.outputs = {{"main", {OutputConfig{}}}, {"__grid_program_3", {OutputConfig{}}}}; },
         {.outputs = 1}, [](const AppSettings& d) { EXPECT_EQ(d.outputs.size(), 1u); }},
        {"region on a virtual screen",
         [](AppSettings& d) { d.outputs = {{"main", {output_showing("__timeline_preview_4", "pvw")}}}; },
         {.rewired_regions = 1},
         [](const AppSettings& d) {
             EXPECT_EQ(first_region(d).source_screen, "main");
             EXPECT_EQ(first_region(d).source_bus, "pvw");
         }},
        {"region on the old default name", [](AppSettings& d) { d.outputs = {{"main", {output_showing("DEFAULT", "pgm")}}}; },
         {}, [](const AppSettings& d) { EXPECT_EQ(first_region(d).source_screen, "main"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings document;
        c.arrange(document);
        const settings::LoadCleanup cleanup = settings::clean_loaded_settings(document);
        EXPECT_EQ(cleanup.counts, c.counts);
        EXPECT_EQ(cleanup.counts.any(), c.counts != CleanupCounts{});
        EXPECT_FALSE(cleanup.receiver_names_changed);
        c.check(document);
    }
}

TEST(LoadCleaning, RegionBusFollowsTheScreen) {
    const struct {
        std::optional<std::string> screen;
        std::optional<std::string> bus;
        const char* cleaned_bus;
    } cases[] = {
        {"main", "PVW", "pvw"},   {"main", "program", "pgm"}, {"main", std::nullopt, "pgm"},
        {"multiviewer", "pvw", "pgm"}, {"Multiviewer_B", "PVW", "pgm"}, {std::nullopt, "pvw", "pvw"},
    };
    for (const auto& c : cases) {
        AppSettings document;
        document.outputs = {{"main", {output_showing(c.screen, c.bus)}}};
        settings::clean_loaded_settings(document);
        EXPECT_EQ(first_region(document).source_bus, c.cleaned_bus) << c.screen.value_or("(none)");
        // The load keeps an absent screen absent; only the save spells it out.
        EXPECT_EQ(first_region(document).source_screen, c.screen);
    }
}

TEST(LoadCleaning, MultiviewerLayoutsNeedAListedMultiviewerScreen) {
    AppSettings document;
    document.switcher_screens = {"main", "MULTIVIEWER", "Multiviewer_A"};
    const std::string long_note(300, 'n');
    document.multiviewer_screens = {
        {"MULTIVIEWER", {{}, "   "}},
        {"Multiviewer_A", {{}, "  " + long_note + "  "}},
        {"multiviewer_a", {{}, "unlisted spelling"}},
        {"multiviewer_b", {{}, "not listed"}},
        {"main", {{}, "not a multiviewer"}},
    };
    const settings::LoadCleanup cleanup = settings::clean_loaded_settings(document);
    EXPECT_FALSE(cleanup.counts.any());
    EXPECT_EQ(document.multiviewer_screens,
              (settings::MultiviewerScreens{{"MULTIVIEWER", {{}, std::nullopt}},
                                            {"Multiviewer_A", {{}, std::string(280, 'n')}}}));
}

TEST(LoadCleaning, UncountedCleaningOfAudioGridsAndReceiverNames) {
    AppSettings document;
    document.audio_pipeline.latency_profile = "  ";
    document.grid_last_session_active_slots = {{"Show.grid", {{"l", "s"}}}};
    document.airplay_receiver_names = {{"tv", "  Lobby"}};
    settings::AudioMixerChannelSettings kept_channel;
    kept_channel.channel_id = " SCREEN:Main:pgm ";
    kept_channel.volume = 9.0f;
    settings::AudioMixerChannelSettings transient_channel;
    transient_channel.channel_id = "master";
    document.audio_mixer = {{kept_channel, transient_channel}, {" Mic 1 ", "mic 1"}};
    const settings::LoadCleanup cleanup = settings::clean_loaded_settings(document);
    EXPECT_FALSE(cleanup.counts.any());
    EXPECT_TRUE(cleanup.receiver_names_changed);
    EXPECT_EQ(document.audio_pipeline.latency_profile, "low");
    EXPECT_EQ(document.grid_last_session_active_slots, (settings::GridActiveSlots{{"show", {{"l", "s"}}}}));
    EXPECT_EQ(document.airplay_receiver_names, (settings::AirPlayReceiverNames{{"tv", "Lobby"}}));
    ASSERT_EQ(document.audio_mixer.channels.size(), 1u);
    EXPECT_EQ(document.audio_mixer.channels[0].channel_id, "screen:main:pgm");
    EXPECT_EQ(document.audio_mixer.channels[0].volume, 4.0f);
    EXPECT_EQ(document.audio_mixer.persistent_inputs, std::vector<std::string>{"mic 1"});
}

TEST(LoadCleaning, CleanedDocumentCountsNothingTheSecondTime) {
    AppSettings document;
    document.switcher_screens = {"cam", "__grid_preview_1", "multiviewer"};
    document.screen_compositions = {{"cam", {30.0, 1920, 1080}}, {"ghost", {60.0, 800, 600}}};
    document.screen_labels = {{"__grid_preview_1", "x"}};
    document.outputs = {{"__grid_preview_1", {OutputConfig{}}}, {"cam", {output_showing("__grid_program_1", "x")}}};
    ASSERT_TRUE(settings::clean_loaded_settings(document).counts.any());
    const AppSettings once = document;
    EXPECT_FALSE(settings::clean_loaded_settings(document).counts.any());
    EXPECT_EQ(document, once);
}

TEST(SaveCleaning, WritesOnlyWhatBelongsToListedScreens) {
    AppSettings document;
    document.switcher_screens = {" ", "cam", "__timeline_program_1", "cam"};
    document.screen_compositions = {{"cam", {30.0, 1280, 720}}, {"gone", {60.0, 1280, 720}}, {"main", {60.0, 800, 600}}};
    document.screen_labels = {{"cam", "Camera"}, {"gone", "Gone"}, {"main", " "}};
    document.outputs = {{"gone", {named("G")}},
                        {" cam", {output_showing(std::nullopt, "PVW")}},
                        {"Default", {output_showing("gone", "pvw")}},
                        {"main", {output_showing("__grid_preview_1", "pgm")}}};
    document.multiviewer_screens = {{"multiviewer", {}}};
    document.audio_pipeline.latency_profile = " ";
    settings::clean_settings_for_save(document);

    EXPECT_EQ(document.switcher_screens, (std::vector<std::string>{"main", "cam"}));
    EXPECT_EQ(document.screen_compositions, (settings::ScreenCompositions{{"cam", {60.0, 1280, 720}}}));
    EXPECT_EQ(document.screen_labels, (settings::ScreenLabels{{"cam", "Camera"}}));
    ASSERT_EQ(document.outputs.size(), 2u);
    EXPECT_EQ(document.outputs[0].screen_id, "cam");
    EXPECT_EQ(first_region(document, 0).source_screen, "main");
    EXPECT_EQ(first_region(document, 0).source_bus, "pvw");
    EXPECT_EQ(document.outputs[1].screen_id, "main");
    ASSERT_EQ(document.outputs[1].outputs.size(), 2u);
    EXPECT_EQ(document.outputs[1].outputs[0].mapping.regions[0].source_screen, "main");
    EXPECT_EQ(document.outputs[1].outputs[1].mapping.regions[0].source_screen, "main");
    EXPECT_TRUE(document.multiviewer_screens.empty());
    EXPECT_EQ(document.audio_pipeline.latency_profile, " ");
}

}  // namespace
