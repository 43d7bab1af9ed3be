// The frame loop's pacing and its status publication over simulated seconds.
// The clock is the test's: each sleep moves it on to the time the loop asked
// for plus the lateness a loaded machine adds, and each tick by its
// work, so the rate the loop reaches and the telemetry cadence are judged
// exactly instead of against the wall clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "frame_loop/frame_pacing.hpp"
#include "frame_loop/loop_media.hpp"
#include "frame_loop/telemetry_publication.hpp"
#include "loop_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using engine::PacingClock;

struct SimulatedClock {
    PacingClock::time_point now;
    PacingClock::duration sleep_lateness{};

    engine::PacingWaits waits() {
        return {[this] { return now; },
                [this](PacingClock::time_point deadline) { now = std::max(now, deadline) + sleep_lateness; },
                [] { return false; }};  // headless: no display refresh to wait on
    }
};

struct LoopCase {
    std::string name;
    double fps;
    PacingClock::duration sleep_lateness;
    PacingClock::duration tick_work;
    std::size_t frames;   // ticks rendered in the 3 simulated seconds
    std::size_t events;   // "telemetry_update" events published in them
    double reported_fps;  // in the last event
};

TEST(PacedLoop, RateAndTelemetryCadenceOverThreeSimulatedSeconds) {
    const std::vector<LoopCase> cases{
        // Ticks every 20 ms exactly; 100 ms is five of them.
        {"50 fps, punctual", 50.0, 0ms, 1ms, 149, 29, 50.0},
        // Each sleep ends 1 ms past the deadline, so ticks come at
        // 20k + 1 ms; the rate is kept and the first second measures 50
        // frames over 1.001 s, the second over exactly 1 s.
        {"50 fps, sleeps 1 ms late, 5 ms of work", 50.0, 1ms, 5ms, 149, 29, 50.0},
        // Ticks longer than a frame: the loop renders at once each time, at
        // one tick per 50 ms from 41.7 ms on, drops the backlog instead of
        // bursting, and reports the 20 fps it reaches; telemetry falls due
        // every second tick.
        {"24 fps with 50 ms ticks", 24.0, 0ms, 50ms, 60, 29, 20.0},
    };
    for (const LoopCase& test : cases) {
        auto state = engine_testing::make_state();
        *state->compositions.composition_fps.write() = test.fps;
        metal_engine::video::DecoderThreads decoder_threads;
        engine::LoopMedia media{metal_engine::video::default_video_decoder_factory(nullptr, decoder_threads), std::nullopt,
                            engine_testing::shared_renderer()};
        auto events = state->status.event_tx.subscribe();

        const auto start = PacingClock::time_point{} + 1h;
        SimulatedClock clock{start, test.sleep_lateness};
        const engine::PacingWaits waits = clock.waits();
        engine::PacingState pacing{start, {}};
        engine::TelemetryPublication telemetry(start);
        std::size_t frames = 0;
        std::size_t published = 0;
        double reported_fps = -1.0;
        while (clock.now < start + 3s) {
            const auto interval = engine::frame_interval_for_fps(*state->compositions.composition_fps.read());
            if (!engine::pace_pass(pacing, false, interval, waits)) continue;
            const auto tick_start = clock.now;
            ++frames;
            telemetry.count_rendered_frame();
            telemetry.publish(*state, media, tick_start);
            clock.now += test.tick_work;
            for (auto received = events.try_receive(); received.status == common::BroadcastStatus::received;
                 received = events.try_receive()) {
                if (const auto* update = std::get_if<ipc::TelemetryUpdateEvent>(&received.value->kind)) {
                    ++published;
                    reported_fps = update->fps;
                    EXPECT_EQ(update->target_fps, test.fps) << test.name;
                }
            }
        }
        EXPECT_EQ(frames, test.frames) << test.name;
        EXPECT_EQ(published, test.events) << test.name;
        EXPECT_NEAR(reported_fps, test.reported_fps, 1e-9) << test.name;
    }
}

}  // namespace
