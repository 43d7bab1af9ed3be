#include "engine_state/telemetry.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(TelemetryCollector, StartsEmptyWithASixtyFrameWindow) {
    const engine::TelemetryCollector collector;
    EXPECT_TRUE(collector.frame_times.empty());
    EXPECT_EQ(collector.max_frame_times, 60u);
    EXPECT_EQ(collector.avg_frame_ms, 0.0);
    EXPECT_EQ(collector.slow_frames, 0u);
}

TEST(TelemetryCollector, KeepsTheLastSixtyFramesAndAveragesThem) {
    engine::TelemetryCollector collector;
    for (int frame = 1; frame <= 61; ++frame) {
        collector.record_frame(std::chrono::milliseconds(frame % 10));
    }
    ASSERT_EQ(collector.frame_times.size(), 60u);
    EXPECT_EQ(collector.frame_times.front(), 2ms);  // frame 1 fell out
    EXPECT_EQ(collector.frame_times.back(), 1ms);   // frame 61
    // Frames 2..61 hold six full cycles of 0..9 ms: mean 4.5 ms.
    EXPECT_DOUBLE_EQ(collector.avg_frame_ms, 4.5);
}

TEST(TelemetryCollector, CountsFramesLongerThanTwentyWholeMilliseconds) {
    struct Case {
        nanoseconds duration;
        std::uint64_t slow;
    };
    for (const Case c : {Case{16700us, 0}, Case{20ms, 0}, Case{20900us, 0}, Case{21ms, 1}, Case{25ms, 1}}) {
        engine::TelemetryCollector collector;
        collector.record_frame(c.duration);
        EXPECT_EQ(collector.slow_frames, c.slow) << c.duration.count() << " ns";
        const double expected_ms = std::chrono::duration<double, std::milli>(c.duration).count();
        EXPECT_NEAR(collector.avg_frame_ms, expected_ms, 1e-9);
    }
}

TEST(TelemetryCollector, StoresFpsUnchanged) {
    engine::TelemetryCollector collector;
    collector.set_fps(59.94005994);
    EXPECT_EQ(collector.fps, 59.94005994);
    collector.set_fps(-1.0);
    EXPECT_EQ(collector.fps, -1.0);
}

}  // namespace
