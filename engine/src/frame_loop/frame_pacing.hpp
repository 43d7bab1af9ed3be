#pragma once
// The frame loop's pacing: a pass either renders a tick or waits and starts
// over. Pure arithmetic over the loop's clock so it can be checked without a
// display or a real clock.
#include <chrono>
#include <functional>

namespace engine {

using PacingClock = std::chrono::steady_clock;

struct PacingState {
    PacingClock::time_point last_tick_instant;
    PacingClock::duration pacing_accumulator{};
};

struct PaceDecision {
    enum class Action {
        render,  // go on with the tick
        sleep,   // sleep until `deadline`, then start the pass again
        skip,    // start the pass again (the next refresh decides)
    };
    Action action = Action::render;
    PacingClock::time_point deadline{};
};

// While an export runs the loop does not wait; pacing resumes one frame owed.
void pace_for_export(PacingState& state, PacingClock::time_point now, PacingClock::duration frame_interval);
// After a display refresh tick arrived.
PaceDecision pace_after_refresh(PacingState& state, PacingClock::time_point now,
                                PacingClock::duration frame_interval);
// Software timing at the composition rate: sleep until the frame is due.
PaceDecision pace_by_software(PacingState& state, PacingClock::time_point now,
                              PacingClock::duration frame_interval);

// How a pass waits. The frame loop's are the steady clock, an absolute sleep
// on it and the output window's refresh; a test passes a simulated clock that
// its sleeps move on, so whole seconds of pacing run at once.
struct PacingWaits {
    std::function<PacingClock::time_point()> now;
    std::function<void(PacingClock::time_point)> sleep_until;
    // Blocks until the next display refresh; false when there is none to wait on.
    std::function<bool()> wait_for_display_refresh;
};

// The pacing step of one pass: true when the tick goes on, false when the
// pass ends here (after a sleep) and the loop starts over.
bool pace_pass(PacingState& state, bool display_refresh_pacing, PacingClock::duration frame_interval,
               const PacingWaits& waits);

// Sleeps until `deadline` on the steady clock, which is CLOCK_MONOTONIC:
// an absolute wake-up time does not drift by the time spent getting to sleep.
void sleep_until_monotonic(PacingClock::time_point deadline);

// 1 s divided by the rate; the writers keep the rate within 24..120, a rate
// that is not positive and finite still gives a usable 60 fps interval.
PacingClock::duration frame_interval_for_fps(double fps);

}  // namespace engine
