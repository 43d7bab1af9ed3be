// Buses, takes and transitions of one screen. Time is handed in, so a
// transition's progress is checked at exact instants without waiting.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "json/codec.hpp"
#include "switcher/screen.hpp"
#include "switcher/switcher_json.hpp"

namespace {

using namespace std::chrono_literals;
using compositor::LayerSource;
using switcher::Clock;
using switcher::LayerStack;
using switcher::Screen;
using switcher::TransitionType;

const Clock::time_point kTake = Clock::time_point{} + 1000s;

std::vector<std::string> ids(const LayerStack& stack) {
    std::vector<std::string> out;
    for (const auto& layer : stack.layers) out.push_back(layer.id);
    return out;
}

std::vector<std::int32_t> z_orders(const LayerStack& stack) {
    std::vector<std::int32_t> out;
    for (const auto& layer : stack.layers) out.push_back(layer.z_order);
    return out;
}

LayerSource video(std::string id) { return LayerSource::Video{std::move(id)}; }

// pvw holds P1, P2 (note "next"); pgm holds G1 (note "live").
Screen screen_with_layers() {
    Screen screen = Screen::create("main");
    screen.pvw.add_layer_with_id("P1", video("a"));
    screen.pvw.add_layer_with_id("P2", video("b"));
    screen.pvw.note = "next";
    screen.pgm.add_layer_with_id("G1", video("c"));
    screen.pgm.note = "live";
    return screen;
}

TEST(LayerStack, ZOrderCountsUpUntilReset) {
    LayerStack stack;
    stack.add_layer_with_id("L1", LayerSource::Solid{});
    stack.add_layer_with_id("L2", LayerSource::Solid{});
    EXPECT_EQ(z_orders(stack), (std::vector<std::int32_t>{0, 1}));
    stack.remove_layer("L1");
    stack.add_layer_with_id("L3", LayerSource::Solid{});
    EXPECT_EQ(ids(stack), (std::vector<std::string>{"L2", "L3"}));
    EXPECT_EQ(z_orders(stack), (std::vector<std::int32_t>{1, 2}));
    stack.note = "kept until reset";
    stack.reset();
    EXPECT_TRUE(stack.layers.empty());
    EXPECT_EQ(stack.note, std::nullopt);
    stack.add_layer_with_id("L1", LayerSource::Solid{});
    EXPECT_EQ(z_orders(stack), (std::vector<std::int32_t>{0}));
}

TEST(LayerStack, LookupAndRemovalActOnTheFirstMatch) {
    LayerStack stack;
    stack.add_layer_with_id("L1", video("first"));
    stack.add_layer_with_id("L2", video("other"));
    stack.add_layer_with_id("L1", video("second"));
    ASSERT_NE(stack.get_layer("L1"), nullptr);
    EXPECT_EQ(stack.get_layer("L1")->source, video("first"));
    EXPECT_EQ(stack.get_layer("l1"), nullptr);
    EXPECT_EQ(stack.get_layer(" L1"), nullptr);

    EXPECT_EQ(stack.remove_layer("L9"), std::nullopt);
    EXPECT_EQ(ids(stack), (std::vector<std::string>{"L1", "L2", "L1"}));
    EXPECT_EQ(stack.remove_layer("L1"), video("first"));
    EXPECT_EQ(ids(stack), (std::vector<std::string>{"L2", "L1"}));
    EXPECT_EQ(stack.get_layer("L1")->source, video("second"));
}

TEST(ScreenBuses, ImmediateTakesMoveWholeBuses) {
    struct BusCase {
        const char* name;
        void (*act)(Screen&);
        std::vector<std::string> pgm, pvw;
        std::optional<std::string> pgm_note, pvw_note;
    };
    const BusCase cases[] = {
        {"cut", [](Screen& s) { s.cut(false); }, {"P1", "P2"}, {"P1", "P2"}, "next", "next"},
        {"cut with swap", [](Screen& s) { s.cut(true); }, {"P1", "P2"}, {"G1"}, "next", "live"},
        {"swap", [](Screen& s) { s.swap(); }, {"P1", "P2"}, {"G1"}, "next", "live"},
        {"copy pgm to pvw", [](Screen& s) { s.copy_pgm_to_pvw(); }, {"G1"}, {"G1"}, "live", "live"},
        {"clear pvw", [](Screen& s) { s.clear_pvw(); }, {"G1"}, {}, "live", std::nullopt},
    };
    for (const auto& c : cases) {
        Screen screen = screen_with_layers();
        c.act(screen);
        EXPECT_EQ(ids(screen.pgm), c.pgm) << c.name;
        EXPECT_EQ(ids(screen.pvw), c.pvw) << c.name;
        EXPECT_EQ(screen.pgm.note, c.pgm_note) << c.name;
        EXPECT_EQ(screen.pvw.note, c.pvw_note) << c.name;
    }
}

TEST(ScreenBuses, CopiesAreDeepAndCarryTheCounter) {
    Screen screen = screen_with_layers();
    screen.copy_pgm_to_pvw();
    EXPECT_EQ(screen.pvw.next_z_order, 1);
    screen.pvw.get_layer("G1")->opacity = 0.25f;
    EXPECT_EQ(screen.pgm.get_layer("G1")->opacity, 1.0f);

    screen.pvw.add_layer_with_id("P9", video("d"));
    screen.cut(false);
    EXPECT_EQ(screen.pgm.next_z_order, 2);
    screen.pgm.get_layer("P9")->opacity = 0.5f;
    EXPECT_EQ(screen.pvw.get_layer("P9")->opacity, 1.0f);
}

TEST(ScreenTransition, ProgressFollowsTheInjectedClock) {
    Screen screen = screen_with_layers();
    std::ostringstream lines;
    screen.take_with_transition(false, TransitionType::fade, 0.5f, kTake);
    EXPECT_EQ(ids(screen.pgm), (std::vector<std::string>{"G1"}));

    // A clock reading from before the take (another clock's time) is no time elapsed.
    EXPECT_FALSE(screen.update(kTake - 250ms, lines));
    EXPECT_EQ(screen.get_blend_factor(), 0.0f);

    EXPECT_FALSE(screen.update(kTake + 250ms, lines));
    EXPECT_NEAR(screen.transition.progress, 0.5f, 1e-6f);
    EXPECT_NEAR(screen.get_blend_factor(), 0.5f, 1e-6f);
    EXPECT_EQ(ids(screen.pgm), (std::vector<std::string>{"G1"}));
    EXPECT_EQ(lines.str(), "");

    EXPECT_TRUE(screen.update(kTake + 600ms, lines));
    EXPECT_EQ(ids(screen.pgm), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(ids(screen.pvw), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(screen.get_blend_factor(), 0.0f);
    EXPECT_FALSE(screen.transition.active);
    EXPECT_EQ(screen.transition.progress, 1.0f);

    screen.pvw.reset();
    EXPECT_FALSE(screen.update(kTake + 5s, lines));
    EXPECT_EQ(ids(screen.pgm), (std::vector<std::string>{"P1", "P2"}));
}

// A cut, or a take without a positive duration, completes on the next update, not at the take.
TEST(ScreenTransition, CutLikeTakesCompleteOnTheNextUpdate) {
    const std::pair<TransitionType, float> cases[] = {
        {TransitionType::cut, 2.0f},
        {TransitionType::fade, 0.0f},
        {TransitionType::blur, -1.0f},
        {TransitionType::fade, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& [type, duration] : cases) {
        Screen screen = screen_with_layers();
        screen.pvw.get_layer("P2")->restart_on_take = false;
        std::ostringstream lines;
        screen.take_with_transition(true, type, duration, kTake);
        EXPECT_EQ(ids(screen.pgm), (std::vector<std::string>{"G1"}));
        EXPECT_TRUE(screen.update(kTake, lines));
        EXPECT_EQ(ids(screen.pgm), (std::vector<std::string>{"P1", "P2"}));
        EXPECT_EQ(ids(screen.pvw), (std::vector<std::string>{"G1"}));
        EXPECT_FALSE(screen.swap_on_complete);
        EXPECT_EQ(lines.str(),
                  "[Switcher] Transition complete - swapping PGM and PVW\n"
                  "[Switcher]   PVW Layer P1: restart_on_take=true\n"
                  "[Switcher]   PVW Layer P2: restart_on_take=false\n"
                  "[Switcher]   PGM Layer P1 (after transition): restart_on_take=true\n"
                  "[Switcher]   PGM Layer P2 (after transition): restart_on_take=false\n");
    }
}

TEST(ScreenTransition, ANewTakeRestartsTheRunningOne) {
    Screen screen = screen_with_layers();
    std::ostringstream lines;
    screen.take_with_transition(true, TransitionType::fade, 1.0f, kTake);
    EXPECT_FALSE(screen.update(kTake + 900ms, lines));
    screen.take_with_transition(false, TransitionType::crossfade, 1.0f, kTake + 900ms);
    EXPECT_FALSE(screen.update(kTake + 1500ms, lines));
    EXPECT_NEAR(screen.get_blend_factor(), 0.6f, 1e-5f);
    EXPECT_TRUE(screen.update(kTake + 1900ms, lines));
    // The second take copies; the first one's exchange never happens.
    EXPECT_EQ(ids(screen.pvw), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(lines.str().substr(0, lines.str().find('\n')), "[Switcher] Transition complete - copying PVW to PGM");
}

TEST(ScreenInfo, ReportsStoredProgress) {
    Screen screen = screen_with_layers();
    EXPECT_EQ(switcher::screen_info_to_value(switcher::ScreenInfo::from(screen)).dump(),
              R"({"id":"main","output_enabled":true,"transition_active":false,"transition_progress":0.0})");
    std::ostringstream lines;
    screen.take_with_transition(false, TransitionType::cut, 0.5f, kTake);
    screen.update(kTake, lines);
    screen.output_enabled = false;
    EXPECT_EQ(json::to_text(switcher::ScreenInfo::from(screen)),
              R"({"id":"main","output_enabled":false,"transition_active":false,"transition_progress":1.0})");
}

}  // namespace
