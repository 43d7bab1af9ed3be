#include <gtest/gtest.h>

#include "metal_engine/layer_timeline.hpp"

namespace metal_engine {
namespace {

using Clock = LayerTimeline::Clock;
using std::chrono::milliseconds;

// Timelines are driven by chosen instants, never by the clock.
constexpr Clock::time_point kStart{std::chrono::hours(1)};

Clock::time_point at(Clock::time_point start, double seconds) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

TEST(LayerTimelineTest, EnvelopeOverTimeByLoopMode) {
    struct Case {
        std::string loop_mode;
        double seconds;
        float alpha;
        LayerTimelineState state;
    };
    const std::vector<Case> cases{
        {"once", 0.5, 0.0f, LayerTimelineState::Playing},  {"once", 2.0, 0.5f, LayerTimelineState::Playing},
        {"once", 3.0, 1.0f, LayerTimelineState::Playing},  {"once", 6.9, 1.0f, LayerTimelineState::Playing},
        {"once", 8.0, 0.5f, LayerTimelineState::Playing},  {"once", 9.5, 0.0f, LayerTimelineState::Finished},
        {"loop", 9.5, 0.0f, LayerTimelineState::Playing},  {"manual", 9.5, 0.0f, LayerTimelineState::Playing},
    };
    for (const auto& c : cases) {
        auto timeline = LayerTimeline::make({true, c.loop_mode, false, 1.0f, 2.0f, 3.0f, 1.0f, 2.0f});
        const auto start = kStart;
        timeline.play(start);
        EXPECT_NEAR(timeline.calculate_alpha(at(start, c.seconds)), c.alpha, 1e-4) << c.loop_mode << " " << c.seconds;
        EXPECT_EQ(timeline.state, c.state) << c.loop_mode << " " << c.seconds;
        if (c.loop_mode == "manual") EXPECT_FLOAT_EQ(timeline.elapsed, 9.0f);
    }
}

TEST(LayerTimelineTest, ZeroHoldNeverEndsAndDisabledIsAlwaysOpaque) {
    auto held = LayerTimeline::make({true, "once", false, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    const auto start = kStart;
    held.play(start);
    EXPECT_FLOAT_EQ(held.calculate_alpha(at(start, 100.0)), 1.0f);
    EXPECT_EQ(held.state, LayerTimelineState::Playing);

    auto disabled = LayerTimeline::make({false, "once", false, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    disabled.start_fadeout(0.2f, start);
    EXPECT_FLOAT_EQ(disabled.calculate_alpha(at(start, 0.5)), 1.0f);
}

TEST(LayerTimelineTest, StartedFadeOutHoldsThenFallsAndFinishes) {
    auto timeline = LayerTimeline::make({true, "manual", false, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f});
    const auto start = kStart;
    timeline.start_fadeout(0.8f, start);
    EXPECT_FLOAT_EQ(timeline.calculate_alpha(at(start, 0.4)), 0.8f);
    EXPECT_NEAR(timeline.calculate_alpha(at(start, 1.0)), 0.4f, 1e-4);
    EXPECT_FLOAT_EQ(timeline.calculate_alpha(at(start, 1.5)), 0.0f);
    EXPECT_EQ(timeline.state, LayerTimelineState::Finished);

    timeline.start_fadeout(1.7f, start);
    EXPECT_FLOAT_EQ(timeline.base_alpha, 1.0f);
    // A reset keeps the state but drops the fade-out clock: the envelope at 0 is read.
    timeline.reset(start);
    EXPECT_EQ(timeline.state, LayerTimelineState::FadingOut);
    EXPECT_FALSE(timeline.fade_out_start_instant);
}

TEST(LayerTimelineTest, GetOrCreateKeepsTheClockAndTakesNewSettings) {
    LayerTimelineTable table;
    const auto start = kStart;
    get_or_create_timeline(table, "main:pgm:a", {true, "manual", false, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f}).play(start);
    auto& again = get_or_create_timeline(table, "main:pgm:a", {true, "manual", false, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(again.state, LayerTimelineState::Playing);
    EXPECT_NEAR(again.calculate_alpha(at(start, 1.0)), 0.25f, 1e-4);
}

TEST(LayerTimelineTest, TimelineKeys) {
    const std::vector<std::pair<std::string, std::string>> outgoing{{"main:pgm:L1", "main:pgm_old:L1"},
                                                                    {"main:pvw:L1", "pgm_old:main:pvw:L1"},
                                                                    {"pgm:L1", "pgm_old:L1"},
                                                                    {"L1", "pgm_old:L1"},
                                                                    {"show:pgm:a:b", "show:pgm_old:a:b"}};
    for (const auto& [key, expected] : outgoing) EXPECT_EQ(old_pgm_timeline_key(key), expected) << key;
    EXPECT_EQ(scope_from_timeline_key("show2:pgm:L1"), "show2");
    EXPECT_EQ(scope_from_timeline_key("pgm:L1"), "main");
    EXPECT_EQ(scope_from_timeline_key("L1"), "main");
}

}  // namespace
}  // namespace metal_engine
