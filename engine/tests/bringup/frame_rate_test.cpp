#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <vector>

#include <nlohmann/json.hpp>

#include "running_engine.hpp"

// The frame loop against the wall clock, in a test binary that runs alone:
// the real engine paces itself in software, keeps reporting a plausible rate
// and ends on SIGTERM. The exact rate and telemetry cadence that the loop's
// pacing gives are judged on a simulated clock (PacedLoop in the frame loop
// tests); the margins here only have to hold on a loaded machine.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
using support::LineClient;

TEST(FrameLoopRealTime, PacesInSoftwareReportsItsRateAndStopsOnSigterm) {
    RunningEngine engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    EXPECT_TRUE(engine.process->await_stdout("[Render Loop] Using software timing at composition FPS"));
    LineClient client(engine.control_port);

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    double last_fps = 0.0;
    while (std::chrono::steady_clock::now() - started < 3s) {
        auto event = await_json(
            client, [](const nlohmann::json& value) { return is_event(value, "telemetry_update"); }, 5s);
        ASSERT_TRUE(event.has_value()) << "no telemetry";
        arrivals.push_back(std::chrono::steady_clock::now());
        last_fps = event->value("fps", 0.0);
        EXPECT_EQ(event->value("target_fps", 0.0), kTargetFps);
    }
    // Pacing caps the rate at the target (a 1 s sample may hold a few frames
    // of a dropped backlog); a loaded machine may fall well short of it.
    EXPECT_GT(last_fps, kTargetFps / 6.0);
    EXPECT_LT(last_fps, kTargetFps * 1.2);
    // At most one event per 100 ms of the engine's ticks, and they keep coming.
    EXPECT_GE(arrivals.size(), 5u);
    EXPECT_LE(arrivals.size(), 40u);

    const auto signalled = std::chrono::steady_clock::now();
    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(20s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 20s);
}

}  // namespace
