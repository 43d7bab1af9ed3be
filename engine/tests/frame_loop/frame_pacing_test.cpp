#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_loop/frame_loop.hpp"
#include "frame_loop/frame_pacing.hpp"

namespace {

using namespace std::chrono_literals;
using engine::PaceDecision;
using engine::PacingClock;
using engine::PacingState;
using Action = PaceDecision::Action;

constexpr PacingClock::duration kFrame60 = std::chrono::duration_cast<PacingClock::duration>(
    std::chrono::duration<double>(1.0 / 60.0));

struct SoftwareCase {
    std::string name;
    PacingClock::duration owed;     // accumulator before the pass
    PacingClock::duration elapsed;  // since the last measurement
    Action action;
    PacingClock::duration wake_after;  // the sleep's deadline, from the pass's instant
    PacingClock::duration owed_after;
};

TEST(FramePacing, SoftwarePacingSleepsUntilTheFrameIsDueThenRenders) {
    const std::vector<SoftwareCase> cases{
        {"10 ms left sleeps until the deadline", kFrame60 - 10ms, 0ns, Action::sleep, 10ms, kFrame60 - 10ms},
        // Short waits sleep too: no spinning for the last milliseconds.
        {"2.5 ms left sleeps until the deadline", kFrame60 - 2500us, 0ns, Action::sleep, 2500us, kFrame60 - 2500us},
        {"1 us left sleeps until the deadline", kFrame60 - 1us, 0ns, Action::sleep, 1us, kFrame60 - 1us},
        {"time passed counts towards the deadline", kFrame60 - 10ms, 4ms, Action::sleep, 6ms, kFrame60 - 6ms},
        {"due frame renders and keeps the remainder", 0ns, kFrame60 + 1ms, Action::render, 0ns, 1ms},
        {"a stall of six frames renders once and clears the backlog", 0ns, 100ms, Action::render, 0ns, 0ns},
        {"four frames owed are kept", 0ns, 5 * kFrame60 - 1ms, Action::render, 0ns, 4 * kFrame60 - 1ms},
    };
    for (const SoftwareCase& test : cases) {
        const auto start = PacingClock::time_point{} + 1s;
        PacingState state{start, test.owed};
        const auto now = start + test.elapsed;
        const PaceDecision decision = engine::pace_by_software(state, now, kFrame60);
        EXPECT_EQ(decision.action, test.action) << test.name;
        if (test.action == Action::sleep) {
            EXPECT_EQ(decision.deadline, now + test.wake_after) << test.name;
        }
        EXPECT_EQ(state.pacing_accumulator, test.owed_after) << test.name;
        EXPECT_EQ(state.last_tick_instant, now) << test.name;
    }
}

TEST(FramePacing, RefreshPacingAtHalfTheDisplayRateRendersEverySecondRefresh) {
    const auto refresh = std::chrono::duration_cast<PacingClock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    const auto frame30 = std::chrono::duration_cast<PacingClock::duration>(std::chrono::duration<double>(1.0 / 30.0));
    auto now = PacingClock::time_point{} + 1s;
    PacingState state{now, {}};
    std::vector<bool> rendered;
    for (int tick = 0; tick < 6; ++tick) {
        now += refresh;
        // A refresh a little late each time, as real ones are.
        rendered.push_back(engine::pace_after_refresh(state, now + 10us, frame30).action == Action::render);
    }
    EXPECT_EQ(rendered, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST(FramePacing, EarlyRefreshIsSkippedAndTheNextOneRenders) {
    auto now = PacingClock::time_point{} + 1s;
    PacingState state{now, {}};
    EXPECT_EQ(engine::pace_after_refresh(state, now + kFrame60 - 200us, kFrame60).action, Action::skip);
    EXPECT_EQ(engine::pace_after_refresh(state, now + 2 * kFrame60, kFrame60).action, Action::render);
    EXPECT_EQ(state.pacing_accumulator, kFrame60);
}

TEST(FramePacing, ExportOwesExactlyOneFrameWhenItEnds) {
    const auto now = PacingClock::time_point{} + 5s;
    PacingState state{PacingClock::time_point{}, 40ms};
    engine::pace_for_export(state, now, kFrame60);
    EXPECT_EQ(state.pacing_accumulator, kFrame60);
    EXPECT_EQ(engine::pace_by_software(state, now, kFrame60).action, Action::render);
}

TEST(FramePacing, FrameIntervalFollowsTheRateAndSurvivesABadOne) {
    EXPECT_EQ(engine::frame_interval_for_fps(50.0), 20ms);
    EXPECT_EQ(engine::frame_interval_for_fps(0.0), engine::frame_interval_for_fps(60.0));
    EXPECT_EQ(engine::frame_interval_for_fps(std::numeric_limits<double>::quiet_NaN()),
              engine::frame_interval_for_fps(60.0));
}

TEST(FramePacing, DisplayRefreshSwitchReadsTheOperatorsWords) {
    struct Case {
        const char* value;
        bool expected;
    };
    const std::vector<Case> cases{{nullptr, true}, {" Yes ", true}, {"1", true}, {"ON", true},
                                  {"0", false},    {"off", false},  {"", false}, {"maybe", false}};
    for (const Case& test : cases) {
        EXPECT_EQ(engine::display_refresh_pacing_from(test.value), test.expected)
            << (test.value ? test.value : "(unset)");
    }
}

}  // namespace
