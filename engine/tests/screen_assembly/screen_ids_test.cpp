// Screen-bus keys, bus names, screen-id classes and the runtime names of
// timelines, grids and their program screens.
#include <gtest/gtest.h>

#include "grid/runtime_ids.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "timeline/runtime_ids.hpp"

namespace screen_assembly {
namespace {

TEST(ScreenIds, NormalizesBusNames) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {" PVW ", "pvw"}, {"Mix", "mix"}, {"program", "pgm"}, {"", "pgm"}, {"pgm ", "pgm"}, {"pvw", "pvw"}};
    for (const auto& [bus, expected] : cases) EXPECT_EQ(normalize_screen_source_bus(bus), expected) << bus;
}

TEST(ScreenIds, ViewportBusKeyIsNotTrimmed) {
    EXPECT_EQ(viewport_bus_key("main", "pgm"), "main:pgm");
    EXPECT_EQ(viewport_bus_key(" a ", "Pvw"), " a :Pvw");
}

TEST(ScreenIds, RuntimeScreenBusPair) {
    using Pair = std::optional<std::pair<std::string, std::string>>;
    const std::vector<std::pair<std::string, Pair>> cases{
        {"main:pgm", Pair{{"main", "pgm"}}},
        {" main : PVW ", Pair{{"main", "PVW"}}},
        {"main:pgm:anything", Pair{{"main", "pgm"}}},
        {"main:mix", std::nullopt},
        {":pgm", std::nullopt},
        {"main", std::nullopt},
        {"main:", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto pair = runtime_screen_bus_pair(text);
        ASSERT_EQ(pair.has_value(), expected.has_value()) << text;
        if (pair) {
            EXPECT_EQ(std::string(pair->first), expected->first) << text;
            EXPECT_EQ(std::string(pair->second), expected->second) << text;
        }
    }
}

TEST(ScreenIds, ClassesOfScreenIds) {
    struct Case {
        std::string id;
        bool multiviewer;
        bool internal_preview;
        bool internal_audio;
    };
    const std::vector<Case> cases{
        {" Multiviewer ", true, false, true},   {"MULTIVIEWER_x", true, false, true},
        {"multiviewer2", false, false, false},  {"__grid_preview_a", false, true, true},
        {"__Grid_preview_a", false, false, false}, {"__timeline_program_show", false, false, true},
        {"__grid_program_g", false, false, true}, {"main", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_multiviewer_screen_id(c.id), c.multiviewer) << c.id;
        EXPECT_EQ(is_internal_preview_screen_id(c.id), c.internal_preview) << c.id;
        EXPECT_EQ(is_internal_audio_screen_id(c.id), c.internal_audio) << c.id;
    }
}

TEST(RuntimeIds, ProgramScreenSuffixes) {
    const std::string eighty(80, 'A');
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> cases{
        // reference, timeline program screen, grid program screen
        {"My Show.ovtl", "__timeline_program_my_show", "__grid_program_my_show_ovtl"},
        {" Show #1 \xE2\x80\x94 Main ", "__timeline_program_show_1_main", "__grid_program_show_1_main"},
        {"___", "__timeline_program_timeline", "__grid_program_grid"},
        {eighty, "__timeline_program_" + std::string(56, 'a'), "__grid_program_" + std::string(56, 'a')},
        {"Intro-2", "__timeline_program_intro-2", "__grid_program_intro-2"},
        {" My Grid #2 .grid", "__timeline_program_my_grid_2_grid", "__grid_program_my_grid_2"},
        {"   ", std::nullopt, std::nullopt},
    };
    for (const auto& [reference, timeline_screen, grid_screen] : cases) {
        EXPECT_EQ(timeline::timeline_program_screen_id_for_timeline(reference), timeline_screen) << reference;
        EXPECT_EQ(grid::grid_program_screen_id_for_grid(reference), grid_screen) << reference;
    }
}

TEST(RuntimeIds, GridReferencesAndKeys) {
    EXPECT_EQ(timeline::timeline_ref_grid_runtime_id("grid:Show.grid"), "Show");
    EXPECT_EQ(timeline::timeline_ref_grid_runtime_id("grid:"), std::nullopt);
    EXPECT_EQ(timeline::timeline_ref_grid_runtime_id("Show"), std::nullopt);
    EXPECT_EQ(timeline::normalize_timeline_runtime_id("Show.OVTL"), "Show");
    EXPECT_EQ(grid::normalize_grid_runtime_id("Show.grid"), "Show");
    EXPECT_EQ(timeline::grid_slot_timeline_runtime_key("main", "pgm", "L1", "G.grid", "A", "S1", "Show.ovtl"),
              "main:pgm:L1:G:A:S1:Show");
    EXPECT_EQ(timeline::grid_slot_timeline_runtime_key("main", "pgm", "L1", "", "A", "S1", "Show"), std::nullopt);
    EXPECT_EQ(timeline::timeline_runtime_layer_key("main", "pvw", "L2", "Show.ovtl"), "main:pvw:L2:Show");
    EXPECT_EQ(grid::grid_runtime_layer_key("main", "pgm", "L1", "g1.grid"), "main:pgm:L1:g1");

    EXPECT_TRUE(grid::is_grid_thumbnail_capture_screen_id("__grid_preview_x_thumb"));
    EXPECT_FALSE(grid::is_primary_grid_preview_screen_id("__grid_preview_x_thumb"));
    EXPECT_TRUE(grid::is_primary_grid_preview_screen_id("__grid_preview_x"));
    EXPECT_FALSE(grid::is_grid_preview_screen_id("__GRID_PREVIEW_x"));
}

}  // namespace
}  // namespace screen_assembly
