// Screen identifier rules, composition limits and the cleaning helpers of
// output groups and grid memory.
#include <gtest/gtest.h>

#include <cmath>

#include "settings/app_settings.hpp"
#include "settings/screens.hpp"

namespace {

using settings::CompositionSettings;
using settings::OutputConfig;
using settings::ScreenOutputSettings;

TEST(ScreenIds, CanonicalIdTrimsAndRenamesTheOldDefault) {
    const struct {
        const char* given;
        std::optional<std::string> canonical;
    } cases[] = {
        {"  Default ", "main"}, {"DEFAULT", "main"}, {"   ", std::nullopt}, {"", std::nullopt},
        {" stage left ", "stage left"}, {"MAIN", "MAIN"}, {"defaults", "defaults"},
        {"\u00a0cam\u00a0", "cam"},  // a no-break space pasted from a document is white space too
    };
    for (const auto& c : cases) EXPECT_EQ(settings::canonical_screen_id(c.given), c.canonical) << c.given;
}

TEST(ScreenIds, VirtualPreviewAndMultiviewerRules) {
    const struct {
        const char* id;
        bool internal_preview;
        bool is_virtual;
        bool multiviewer;
    } cases[] = {
        {"__timeline_preview_1", true, true, false},
        {"__grid_preview_x", true, true, false},
        {"__timeline_program_1", false, true, false},
        {" __grid_program_2", false, true, false},
        {"__GRID_PROGRAM_2", false, false, false},
        {"__grid_program", false, false, false},
        {"main", false, false, false},
        {"MULTIVIEWER", false, false, true},
        {" multiviewer ", false, false, true},
        {"Multiviewer_Stage", false, false, true},
        {"multiviewer_", false, false, true},
        {"multiviewer2", false, false, false},
        {"my_multiviewer", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::is_internal_preview_screen_id(c.id), c.internal_preview) << c.id;
        EXPECT_EQ(settings::is_virtual_screen_id(c.id), c.is_virtual) << c.id;
        EXPECT_EQ(settings::is_multiviewer_screen_id(c.id), c.multiviewer) << c.id;
    }
}

TEST(Composition, SizeAndRateLimits) {
    const struct {
        std::uint32_t width, height, clamped_width, clamped_height;
    } sizes[] = {{0, 0, 640, 360}, {20000, 20000, 16384, 16384}, {1280, 720, 1280, 720}, {639, 16385, 640, 16384}};
    for (const auto& s : sizes)
        EXPECT_EQ(settings::normalize_composition_dimensions(s.width, s.height),
                  std::make_pair(s.clamped_width, s.clamped_height))
            << s.width << "x" << s.height;

    const struct {
        double given, clamped;
    } rates[] = {{200.0, 120.0}, {23.976, 24.0}, {59.94, 59.94}, {std::nan(""), 60.0}};
    for (const auto& r : rates) EXPECT_EQ(settings::normalize_global_composition_fps(r.given), r.clamped) << r.given;
}

TEST(Composition, ScreenProfilesTakeTheMainRateAndLimits) {
    settings::AppSettings document;
    document.composition = {10.0, 100, 20000};
    document.screen_compositions = {
        {"slow", {30.0, 1280, 720}},
        {"same", {24.0, 1280, 720}},
        {"tiny", {24.0, 10, 10}},
        {"near", {std::nextafter(24.0, 25.0), 1280, 720}},  // one step off still differs
    };
    EXPECT_EQ(settings::enforce_global_composition_profiles(document), 3u);
    EXPECT_EQ(document.composition, (CompositionSettings{24.0, 640, 16384}));
    EXPECT_EQ(document.screen_compositions,
              (settings::ScreenCompositions{{"slow", {24.0, 1280, 720}},
                                            {"same", {24.0, 1280, 720}},
                                            {"tiny", {24.0, 640, 360}},
                                            {"near", {24.0, 1280, 720}}}));
}

OutputConfig output(const char* id) {
    OutputConfig config;
    config.id = id;
    return config;
}

TEST(OutputGroups, MergeKeepsFirstPlaceAndDropsBlankScreens) {
    std::vector<ScreenOutputSettings> groups = {
        {"cam", {output("C1")}},
        {"main", {output("A")}},
        {" default", {output("B1"), output("B2")}},
        {"   ", {output("X")}},
        {" cam ", {output("C2")}},
    };
    settings::merge_screen_output_settings(groups);
    EXPECT_EQ(groups, (std::vector<ScreenOutputSettings>{{"cam", {output("C1"), output("C2")}},
                                                        {"main", {output("A"), output("B1"), output("B2")}}}));
}

TEST(GridMemory, KeysBecomeGridIdsAndBlankPairsGo) {
    settings::GridActiveSlots slots = {
        {"  Show Opener.GRID ", {{" layer1 ", " slot9 "}, {"layer2", "  "}}},
        {"empty.grid", {{"layer", ""}}},
        {"   ", {{"layer", "slot"}}},
        {"plain", {{"l", "s"}}},
    };
    settings::sanitize_grid_last_session_active_slots(slots);
    EXPECT_EQ(slots, (settings::GridActiveSlots{{"show opener", {{"layer1", "slot9"}}}, {"plain", {{"l", "s"}}}}));

    const struct {
        const char* file_name;
        const char* grid_id;
    } ids[] = {{" Set.Grid ", "Set"}, {"a.grid.grid", "a.grid"}, {".grid", ""}, {"grid", "grid"}};
    for (const auto& i : ids) EXPECT_EQ(settings::grid_id_from_filename(i.file_name), i.grid_id) << i.file_name;
}

}  // namespace

namespace {

TEST(PixelhueSceneType, NamesOfBothBusesInAnyCaseAndPadding) {
    struct Case {
        std::string bus;
        common::Result<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"pvw", 4u},
        {" Preview ", 4u},
        {"4", 4u},
        {"PGM", 2u},
        {" PROGRAM ", 2u},
        {"2", 2u},
        {" Mix ", common::fail("Invalid Pixelhue bus 'mix'. Use 'pgm' or 'pvw'.")},
        {"", common::fail("Invalid Pixelhue bus ''. Use 'pgm' or 'pvw'.")},
        {"3", common::fail("Invalid Pixelhue bus '3'. Use 'pgm' or 'pvw'.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings::pixelhue_scene_type_from_bus(c.bus), c.expected) << "'" << c.bus << "'";
    }
}

}  // namespace
