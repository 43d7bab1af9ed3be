#include "frame_loop/frame_pacing.hpp"

#include <cmath>

namespace engine {

namespace {

// Shorter sleeps overshoot by about the timer's slack, so with this little
// left the loop yields and measures again instead.
constexpr auto kMinimumSleepWindow = std::chrono::microseconds(2500);
constexpr auto kSleepMargin = std::chrono::microseconds(500);
// A backlog this many frames deep is dropped rather than rendered in a burst.
constexpr int kMaxBacklogFrames = 5;

void add_elapsed(PacingState& state, PacingClock::time_point now) {
    if (now > state.last_tick_instant) {
        state.pacing_accumulator += now - state.last_tick_instant;
    }
    state.last_tick_instant = now;
}

PaceDecision consume_frame(PacingState& state, PacingClock::duration frame_interval) {
    if (state.pacing_accumulator < frame_interval) {
        return {PaceDecision::Action::skip, {}};
    }
    state.pacing_accumulator -= frame_interval;
    if (state.pacing_accumulator >= kMaxBacklogFrames * frame_interval) {
        state.pacing_accumulator = PacingClock::duration::zero();
    }
    return {PaceDecision::Action::render, {}};
}

}  // namespace

void pace_for_export(PacingState& state, PacingClock::time_point now, PacingClock::duration frame_interval) {
    state.last_tick_instant = now;
    state.pacing_accumulator = frame_interval;
}

PaceDecision pace_after_refresh(PacingState& state, PacingClock::time_point now,
                                PacingClock::duration frame_interval) {
    add_elapsed(state, now);
    return consume_frame(state, frame_interval);
}

PaceDecision pace_by_software(PacingState& state, PacingClock::time_point now,
                              PacingClock::duration frame_interval) {
    add_elapsed(state, now);
    if (state.pacing_accumulator < frame_interval) {
        const auto remaining = frame_interval - state.pacing_accumulator;
        if (remaining > kMinimumSleepWindow) {
            return {PaceDecision::Action::sleep, remaining - kSleepMargin};
        }
        return {PaceDecision::Action::yield, {}};
    }
    return consume_frame(state, frame_interval);
}

bool pace_pass(PacingState& state, bool display_refresh_pacing, PacingClock::duration frame_interval,
               const PacingWaits& waits) {
    if (display_refresh_pacing && waits.wait_for_display_refresh()) {
        return pace_after_refresh(state, waits.now(), frame_interval).action == PaceDecision::Action::render;
    }
    const PaceDecision decision = pace_by_software(state, waits.now(), frame_interval);
    switch (decision.action) {
    case PaceDecision::Action::render:
        return true;
    case PaceDecision::Action::sleep:
        waits.sleep_for(decision.wait);
        return false;
    case PaceDecision::Action::yield:
        waits.yield();
        return false;
    case PaceDecision::Action::skip:
        return false;
    }
    return false;
}

PacingClock::duration frame_interval_for_fps(double fps) {
    if (!std::isfinite(fps) || fps <= 0.0) {
        fps = 60.0;
    }
    return std::chrono::duration_cast<PacingClock::duration>(std::chrono::duration<double>(1.0 / fps));
}

}  // namespace engine
