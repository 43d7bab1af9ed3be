// What a take decides before the buses change: which preview timers start
// over, how long the transition runs, and the fade-out copies of outgoing
// programme layers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame_loop/take_helpers.hpp"
#include "screen_assembly/take_support.hpp"
#include "switcher/screen.hpp"

namespace {

using Timer = compositor::LayerSource::Timer;

constexpr std::int64_t kNow = 1'700'000'000'123;

switcher::Layer timer_layer(std::string id, std::optional<std::string> instance_id, bool restart_on_take) {
    Timer timer;
    timer.instance_id = std::move(instance_id);
    timer.restart_on_take = restart_on_take;
    timer.elapsed_seconds = 42.0f;
    timer.running = false;
    timer.reference_unix_ms = 7;
    return switcher::Layer::create(std::move(id), 0, compositor::LayerSource{timer});
}

TEST(TakeSupport, PreviewTimersRestartUnlessAlreadyOnProgram) {
    struct Case {
        const char* name;
        switcher::Layer layer;
        std::set<std::string> program_keys;
        bool restarts;
    };
    const std::vector<Case> cases{
        {"new to the programme", timer_layer("L1", "clock", false), {}, true},
        {"already on the programme", timer_layer("L1", " clock ", false), {"instance:clock"}, false},
        {"already there but restarts on every take", timer_layer("L1", "clock", true), {"instance:clock"}, true},
        {"another instance on the programme", timer_layer("L1", "clock", false), {"instance:other"}, true},
        {"no instance, same layer id on the programme", timer_layer("L2", std::nullopt, false), {"layer:L2"}, false},
    };
    // Every case on a screen of its own, beside a layer that is no timer.
    for (const Case& c : cases) {
        switcher::Screen screen = switcher::Screen::create("main");
        screen.pvw.layers = {c.layer, switcher::Layer::create("S", 1, compositor::LayerSource{})};
        const std::size_t count = screen_assembly::restart_promoted_timers_on_take(screen, c.program_keys, kNow);
        EXPECT_EQ(count, c.restarts ? 1u : 0u) << c.name;
        const Timer& after = *screen.pvw.layers[0].source.get_if<Timer>();
        const Timer& before = *c.layer.source.get_if<Timer>();
        if (c.restarts) {
            EXPECT_EQ(after.elapsed_seconds, 0.0f) << c.name;
            EXPECT_TRUE(after.running) << c.name;
            EXPECT_EQ(after.reference_unix_ms, kNow) << c.name;
        } else {
            EXPECT_EQ(after, before) << c.name;
        }
        EXPECT_EQ(screen.pvw.layers[1], switcher::Layer::create("S", 1, compositor::LayerSource{})) << c.name;
    }

    // The programme bus is never touched, and a preview without timers changes nothing.
    switcher::Screen screen = switcher::Screen::create("main");
    screen.pgm.layers = {timer_layer("L1", "clock", true)};
    const switcher::Screen untouched = screen;
    EXPECT_EQ(screen_assembly::restart_promoted_timers_on_take(screen, {}, kNow), 0u);
    EXPECT_EQ(screen.pgm.layers, untouched.pgm.layers);
}

TEST(TakeSupport, TakeDurationIsTheRequestNeverBelowZero) {
    struct Case {
        float requested;
        float expected;
    };
    const Case cases[] = {
        {1.5f, 1.5f}, {0.0f, 0.0f}, {-2.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    switcher::Screen screen = switcher::Screen::create("main");
    screen.pgm.layers = {timer_layer("L1", "clock", false)};
    for (const Case& c : cases) {
        EXPECT_EQ(screen_assembly::resolve_take_duration_secs_from_slider_timings(screen, c.requested), c.expected)
            << c.requested;
    }
    EXPECT_EQ(engine::take_duration_seconds(1500), 1.5f);
    EXPECT_EQ(engine::take_duration_seconds(std::nullopt), std::nullopt);
    EXPECT_FALSE(screen_assembly::switcher_timeline_animation_enabled());
}

TEST(TakeSupport, FadeOutCopiesKeepOnlyTheirFadeOut) {
    metal_engine::Layer shown;
    shown.id = "L1";
    shown.opacity = 0.25f;
    shown.timeline_enabled = false;
    shown.timeline_trigger_on_take = true;
    shown.timeline_pre_fade = 1.0f;
    shown.timeline_fade_in = 2.0f;
    shown.timeline_hold = 3.0f;
    shown.timeline_fade_out_wait = 4.0f;
    shown.timeline_fade_out = 5.0f;
    shown.timeline_loop_mode = "loop";
    const std::unordered_map<std::string, metal_engine::Layer> program{{"L1", shown}};

    struct Case {
        const char* name;
        std::string layer_id;
        bool enabled;
        bool copied;
    };
    const Case cases[] = {
        {"shown layer", "L1", true, true},
        {"layer without a renderer layer", "L2", true, false},
        {"fade-outs off", "L1", false, false},
    };
    for (const Case& c : cases) {
        const auto copy = engine::pgm_fadeout_copy("stage", c.layer_id, program, c.enabled, 0.75f);
        ASSERT_EQ(copy.has_value(), c.copied) << c.name;
        if (!copy) continue;
        EXPECT_EQ(copy->second, "stage:pgm:" + c.layer_id);
        const metal_engine::Layer& faded = copy->first;
        // The picture is the layer's own; only the fade-out of its timeline runs.
        EXPECT_EQ(faded.id, shown.id);
        EXPECT_EQ(faded.opacity, shown.opacity);
        EXPECT_TRUE(faded.timeline_enabled);
        EXPECT_FALSE(faded.timeline_trigger_on_take);
        EXPECT_EQ(faded.timeline_pre_fade, 0.0f);
        EXPECT_EQ(faded.timeline_fade_in, 0.0f);
        EXPECT_EQ(faded.timeline_hold, 0.0f);
        EXPECT_EQ(faded.timeline_fade_out_wait, 0.0f);
        EXPECT_EQ(faded.timeline_fade_out, 0.75f);
        EXPECT_EQ(faded.timeline_loop_mode, "once");
    }
}

}  // namespace
