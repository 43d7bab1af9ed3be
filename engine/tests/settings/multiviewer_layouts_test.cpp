// Multiviewer layouts between a real switcher model and the settings
// document: which ids are stored, what a stored layout holds, and what a
// restart brings back.
#include <gtest/gtest.h>

#include "settings/multiviewer_layouts.hpp"

namespace {

using settings::MultiviewerScreens;
using switcher::BusType;

TEST(MultiviewerLayouts, OnlyMultiviewerIdsAreStored) {
    const struct {
        std::vector<std::string> given;
        std::set<std::string> kept;
    } cases[] = {
        {{"main", "  "}, {}},
        {{" multiviewer ", "multiviewer", "MULTIVIEWER_b", "multiviewer2"}, {"multiviewer", "MULTIVIEWER_b"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(settings::multiviewer_ids_to_persist(c.given), c.kept);
}

TEST(MultiviewerLayouts, StoringCopiesTheProgramBusOrForgetsAGoneScreen) {
    switcher::Switcher model;
    ASSERT_TRUE(model.create_screen("multiviewer_a"));
    ASSERT_TRUE(model.add_layer("multiviewer_a", BusType::pgm, compositor::LayerSource{}));
    ASSERT_TRUE(model.add_layer("multiviewer_a", BusType::pvw, compositor::LayerSource{}));
    model.get_screen("multiviewer_a")->pgm.note = "Quad view";

    MultiviewerScreens layouts{{"multiviewer_gone", {}}, {"multiviewer_kept", {{}, "untouched"}}};
    settings::store_multiviewer_layouts(layouts, model, {"multiviewer_a", "multiviewer_gone"});

    const switcher::Screen& screen = *model.get_screen("multiviewer_a");
    EXPECT_EQ(layouts, (MultiviewerScreens{{"multiviewer_a", {screen.pgm.layers, "Quad view"}},
                                           {"multiviewer_kept", {{}, "untouched"}}}));
    EXPECT_EQ(layouts.at("multiviewer_a").pgm_layers.size(), 1u);
}

TEST(MultiviewerLayouts, RestartBringsBackProgramLayersAndNote) {
    switcher::Switcher before;
    ASSERT_TRUE(before.create_screen("multiviewer"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(before.add_layer("multiviewer", BusType::pgm, compositor::LayerSource{}));
    const std::vector<switcher::Layer> layers = before.get_screen("multiviewer")->pgm.layers;

    const MultiviewerScreens layouts{
        {"multiviewer", {layers, "  " + std::string(300, 'x') + " "}},
        {"multiviewer_x", {}},
        {"multiviewer_x ", {layers, "never applied"}},  // trims onto the screen just made
        {"main", {layers, "not a multiviewer"}},
    };
    switcher::Switcher after;
    const std::vector<std::string> warnings = settings::restore_multiviewer_screens(after, layouts);

    EXPECT_EQ(warnings, std::vector<std::string>{"[Settings] Failed to restore multiviewer screen 'multiviewer_x ': "
                                                 "Screen 'multiviewer_x' already exists"});
    const switcher::Screen& restored = *after.get_screen("multiviewer");
    EXPECT_EQ(restored.pgm.layers, layers);
    EXPECT_EQ(restored.pgm.note, std::string(280, 'x'));
    EXPECT_TRUE(restored.pvw.layers.empty());
    EXPECT_TRUE(after.get_screen("multiviewer_x")->pgm.layers.empty());
    EXPECT_TRUE(after.get_screen("main")->pgm.layers.empty());

    // A layer added after the restart goes above the restored ones.
    ASSERT_TRUE(after.add_layer("multiviewer", BusType::pgm, compositor::LayerSource{}));
    const auto& now = after.get_screen("multiviewer")->pgm.layers;
    EXPECT_GT(now.back().z_order, layers.back().z_order);
}

}  // namespace
