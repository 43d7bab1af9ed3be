#include "frame_loop/frame_pacing.hpp"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace engine {

namespace {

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
        // The wake-up is absolute: a late one is counted by the next pass
        // and kept in the accumulator, so the rate holds without spinning.
        return {PaceDecision::Action::sleep, now + (frame_interval - state.pacing_accumulator)};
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
        waits.sleep_until(decision.deadline);
        return false;
    case PaceDecision::Action::skip:
        return false;
    }
    return false;
}

void sleep_until_monotonic(PacingClock::time_point deadline) {
    static_assert(PacingClock::is_steady);
    const auto since_epoch = deadline.time_since_epoch();
    if (since_epoch.count() <= 0) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    timespec wake{};
    wake.tv_sec = static_cast<time_t>(seconds.count());
    wake.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    // A signal interrupts the sleep; the same absolute time is simply slept to again.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

PacingClock::duration frame_interval_for_fps(double fps) {
    if (!std::isfinite(fps) || fps <= 0.0) {
        fps = 60.0;
    }
    return std::chrono::duration_cast<PacingClock::duration>(std::chrono::duration<double>(1.0 / fps));
}

}  // namespace engine
