// The set of screens: naming, renaming and deleting screens, naming new
// layers, the shared timer and the per-tick step.
#include <gtest/gtest.h>

#include <sstream>

#include "switcher/switcher.hpp"

namespace {

using namespace std::chrono_literals;
using compositor::LayerSource;
using switcher::BusType;
using switcher::Clock;
using switcher::Switcher;

// What a client is answered: the id, or "error: " and the text.
std::string answer(const common::Result<std::string>& result) {
    return result ? *result : "error: " + result.error();
}

LayerSource screen_source(std::string screen_id) {
    LayerSource::Screen kind;
    kind.source_screen_id = std::move(screen_id);
    return kind;
}

LayerSource timer(std::string mode, float duration_seconds) {
    LayerSource::Timer kind;
    kind.mode = std::move(mode);
    kind.duration_seconds = duration_seconds;
    return kind;
}

std::vector<std::string> layer_ids(const switcher::LayerStack& stack) {
    std::vector<std::string> out;
    for (const auto& layer : stack.layers) out.push_back(layer.id);
    return out;
}

TEST(SwitcherScreens, CreateNamesAndRefuses) {
    Switcher switcher;
    EXPECT_EQ(switcher.list_screens(), std::vector<std::string>{"main"});
    EXPECT_EQ(answer(switcher.create_screen()), "screen2");
    EXPECT_EQ(answer(switcher.create_screen()), "screen3");
    const std::pair<std::string, std::string> cases[] = {
        {"  show  ", "show"},
        {"show", "error: Screen 'show' already exists"},
        {" \t ", "error: Screen ID cannot be empty"},
        {"main", "error: Screen 'main' already exists"},
        {"Show", "Show"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(answer(switcher.create_screen(id)), expected) << id;
    ASSERT_NE(switcher.get_screen("show"), nullptr);
    EXPECT_EQ(switcher.get_screen("show")->id, "show");
    EXPECT_EQ(switcher.get_screen(" show"), nullptr);
    EXPECT_EQ(switcher.list_screens(), (std::vector<std::string>{"main", "Show", "screen2", "screen3", "show"}));
}

TEST(SwitcherScreens, ListPutsTheDefaultFirstThenBytewiseOrder) {
    Switcher switcher;
    for (const char* id : {"b", "A", "a10", "screen2", "Screen2", "screen10"}) ASSERT_TRUE(switcher.create_screen(id));
    EXPECT_EQ(switcher.list_screens(),
              (std::vector<std::string>{"main", "A", "Screen2", "a10", "b", "screen10", "screen2"}));
}

TEST(SwitcherScreens, DeleteRefusesTheDefaultAndUnknownIds) {
    Switcher switcher;
    ASSERT_TRUE(switcher.create_screen("side"));
    const std::pair<std::string, std::string> cases[] = {
        {" main ", "error: Default screen cannot be deleted"},
        {"ghost", "error: Screen 'ghost' not found"},
        {" ", "error: Screen ID cannot be empty"},
        {" side ", "side"},
        {"side", "error: Screen 'side' not found"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(answer(switcher.delete_screen(id)), expected) << id;
    EXPECT_EQ(switcher.list_screens(), std::vector<std::string>{"main"});
}

TEST(SwitcherScreens, RenameChecksInOrder) {
    struct RenameCase {
        std::string old_id, new_id, expected;
        std::vector<std::string> screens_after;
    };
    const RenameCase cases[] = {
        {"main", "x", "error: Default screen cannot be renamed", {"main", "a", "b"}},
        {" main ", "x", "error: Default screen cannot be renamed", {"main", "a", "b"}},
        {"a", " ", "error: Screen ID cannot be empty", {"main", "a", "b"}},
        {"a", "main", "error: Screen 'main' already exists", {"main", "a", "b"}},
        {"ghost", "b", "error: Screen 'b' already exists", {"main", "a", "b"}},
        {"ghost", "new", "error: Screen 'ghost' not found", {"main", "a", "b"}},
        // Equal ids succeed before any lookup: nothing moves, whether or not
        // a screen has the id, and no screen appears.
        {"ghost", " ghost ", "ghost", {"main", "a", "b"}},
        {"a", " a ", "a", {"main", "a", "b"}},
        {" a ", " c ", "c", {"main", "b", "c"}},
    };
    for (const auto& c : cases) {
        Switcher switcher;
        ASSERT_TRUE(switcher.create_screen("a"));
        ASSERT_TRUE(switcher.create_screen("b"));
        EXPECT_EQ(answer(switcher.rename_screen(c.old_id, c.new_id)), c.expected) << c.old_id << " -> " << c.new_id;
        EXPECT_EQ(switcher.list_screens(), c.screens_after) << c.old_id << " -> " << c.new_id;
    }
}

TEST(SwitcherScreens, RenameMovesTheScreenAndRepointsScreenSources) {
    Switcher switcher;
    ASSERT_TRUE(switcher.create_screen("a"));
    switcher.get_screen("a")->output_enabled = false;
    ASSERT_TRUE(switcher.add_layer("a", BusType::pvw, LayerSource::Solid{}));
    ASSERT_TRUE(switcher.add_layer("main", BusType::pgm, screen_source(" a ")));
    ASSERT_TRUE(switcher.add_layer("main", BusType::pvw, screen_source("a")));
    ASSERT_TRUE(switcher.add_layer("main", BusType::pvw, screen_source("A")));

    EXPECT_EQ(answer(switcher.rename_screen("a", "b")), "b");

    const switcher::Screen* renamed = switcher.get_screen("b");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->id, "b");
    EXPECT_FALSE(renamed->output_enabled);
    EXPECT_EQ(layer_ids(renamed->pvw), std::vector<std::string>{"L1"});
    EXPECT_EQ(switcher.get_layer("main", BusType::pgm, "L1")->source, screen_source("b"));
    EXPECT_EQ(switcher.get_layer("main", BusType::pvw, "L1")->source, screen_source("b"));
    EXPECT_EQ(switcher.get_layer("main", BusType::pvw, "L2")->source, screen_source("A"));
    EXPECT_EQ(switcher.rewrite_screen_source_references("b", "c"), 2u);
}

TEST(SwitcherLayers, NewIdIsTheSmallestFreeNumberOnThatBus) {
    struct IdCase {
        std::vector<std::string> existing;
        std::string expected;
    };
    const IdCase cases[] = {
        {{}, "L1"},
        {{"L1", "L3", "Lx"}, "L2"},
        {{"L1", "L2", "L4"}, "L3"},
        {{"L01"}, "L2"},
        {{"L+1"}, "L2"},
        {{"L0"}, "L1"},
        {{"l1", "L1a", "L 2", "Layer", "L-1", "L4294967296"}, "L1"},
        {{"L4294967295", "L1"}, "L2"},
    };
    for (const auto& c : cases) {
        Switcher switcher;
        auto& stack = switcher.get_screen("main")->pvw;
        for (const auto& id : c.existing) stack.add_layer_with_id(id, LayerSource::Solid{});
        EXPECT_EQ(switcher.add_layer("main", BusType::pvw, LayerSource::Solid{}), c.expected);
        EXPECT_EQ(stack.layers.back().id, c.expected);
    }
}

TEST(SwitcherLayers, AFullBusRefusesTheNextLayerAndSaysWhy) {
    Switcher switcher;
    for (std::size_t i = 0; i < switcher::kMaxLayersPerBus; ++i) {
        ASSERT_EQ(switcher.layer_add_refusal("main", BusType::pvw), std::nullopt);
        ASSERT_TRUE(switcher.add_layer("main", BusType::pvw, LayerSource::Solid{}));
    }
    EXPECT_EQ(switcher.add_layer("main", BusType::pvw, LayerSource::Solid{}), std::nullopt);
    EXPECT_EQ(switcher.get_screen("main")->pvw.layers.size(), switcher::kMaxLayersPerBus);
    EXPECT_EQ(switcher.layer_add_refusal("main", BusType::pvw),
              "Failed to add layer: bus 'pvw' of screen 'main' already holds 256 layers, the most one bus can hold");
    // The other bus and a freed place take layers again.
    EXPECT_EQ(switcher.layer_add_refusal("main", BusType::pgm), std::nullopt);
    EXPECT_EQ(switcher.add_layer("main", BusType::pgm, LayerSource::Solid{}), "L1");
    ASSERT_TRUE(switcher.remove_layer("main", BusType::pvw, "L7"));
    EXPECT_EQ(switcher.add_layer("main", BusType::pvw, LayerSource::Solid{}), "L7");
    EXPECT_EQ(switcher.layer_add_refusal("ghost", BusType::pgm), "Screen 'ghost' not found");
}

TEST(SwitcherLayers, BusesAreNamedApartAndMissingScreensRefused) {
    Switcher switcher;
    EXPECT_EQ(switcher.add_layer("main", BusType::pgm, LayerSource::Solid{}), "L1");
    EXPECT_EQ(switcher.add_layer("main", BusType::pvw, LayerSource::Solid{}), "L1");
    EXPECT_EQ(switcher.add_layer("ghost", BusType::pgm, LayerSource::Solid{}), std::nullopt);
    EXPECT_EQ(switcher.remove_layer("main", BusType::pgm, "L1"), LayerSource{LayerSource::Solid{}});
    EXPECT_EQ(switcher.add_layer("main", BusType::pgm, LayerSource::Video{"v"}), "L1");
    EXPECT_EQ(switcher.get_layer("main", BusType::pgm, "L1")->z_order, 1);

    EXPECT_EQ(switcher.remove_layer("main", BusType::pgm, "L9"), std::nullopt);
    EXPECT_EQ(switcher.remove_layer("ghost", BusType::pgm, "L1"), std::nullopt);
    EXPECT_EQ(switcher.get_layer("ghost", BusType::pgm, "L1"), nullptr);
    EXPECT_EQ(switcher.get_layer("main", BusType::pvw, "L2"), nullptr);
    EXPECT_EQ(layer_ids(switcher.get_screen("main")->pgm), std::vector<std::string>{"L1"});
}

TEST(SwitcherTimers, EveryTimerLayerTakesTheFirstTimerFound) {
    Switcher switcher;
    ASSERT_TRUE(switcher.create_screen("b"));
    ASSERT_TRUE(switcher.add_layer("b", BusType::pvw, timer("countup", 10.0f)));
    ASSERT_TRUE(switcher.add_layer("main", BusType::pvw, timer("clock", 5.0f)));
    ASSERT_TRUE(switcher.add_layer("main", BusType::pgm, LayerSource::Solid{}));
    ASSERT_TRUE(switcher.add_layer("main", BusType::pgm, timer("countdown", 90.0f)));

    LayerSource expected = timer("countdown", 90.0f);
    expected.get_if<LayerSource::Timer>()->instance_id = "orvane_global_timer";
    EXPECT_EQ(switcher.canonical_global_timer_source(), expected);

    std::ostringstream lines;
    switcher.update(Clock::time_point{} + 10s, lines);
    EXPECT_EQ(switcher.get_layer("b", BusType::pvw, "L1")->source, expected);
    EXPECT_EQ(switcher.get_layer("main", BusType::pvw, "L1")->source, expected);
    EXPECT_EQ(switcher.get_layer("main", BusType::pgm, "L2")->source, expected);
    EXPECT_EQ(switcher.get_layer("main", BusType::pgm, "L1")->source, LayerSource{LayerSource::Solid{}});
    EXPECT_EQ(lines.str(), "");
}

TEST(SwitcherTimers, NoTimerLayerMeansNoCanonicalSource) {
    Switcher switcher;
    ASSERT_TRUE(switcher.add_layer("main", BusType::pgm, LayerSource::Solid{}));
    EXPECT_EQ(switcher.canonical_global_timer_source(), std::nullopt);
}

TEST(SwitcherUpdate, AdvancesEveryScreensTransition) {
    const Clock::time_point take = Clock::time_point{} + 100s;
    Switcher switcher;
    ASSERT_TRUE(switcher.create_screen("side"));
    ASSERT_TRUE(switcher.add_layer("side", BusType::pvw, LayerSource::Solid{}));
    switcher.get_screen("side")->take_with_transition(false, switcher::TransitionType::fade, 2.0f, take);
    switcher.get_screen("main")->take_with_transition(true, switcher::TransitionType::cut, 2.0f, take);

    std::ostringstream lines;
    switcher.update(take + 500ms, lines);
    EXPECT_FLOAT_EQ(switcher.get_transition_blend("side"), 0.25f);
    EXPECT_EQ(switcher.get_transition_blend("main"), 0.0f);
    EXPECT_EQ(switcher.get_transition_blend("ghost"), 0.0f);
    EXPECT_EQ(lines.str(), "[Switcher] Transition complete - swapping PGM and PVW\n");

    switcher.update(take + 2s, lines);
    EXPECT_EQ(layer_ids(switcher.get_screen("side")->pgm), std::vector<std::string>{"L1"});
    EXPECT_EQ(switcher.get_transition_blend("side"), 0.0f);
}

}  // namespace
