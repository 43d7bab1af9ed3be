#include "common/logging.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(LogThrottle, IntervalRunsFromTheLastTrueAnswerNotTheLastCall) {
    common::LogThrottle throttle;
    const Clock::time_point start{};
    struct Step {
        Clock::duration at;
        bool expected;
    };
    const std::vector<Step> steps{
        {0ms, true},      // first call for a key
        {999ms, false},   // within the interval
        {1000ms, true},   // exactly one interval after the last true
        {1500ms, false},  // a false answer does not restart the interval
        {1999ms, false},
        {2000ms, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(step.at).count());
        EXPECT_EQ(throttle.should_emit("h264:main:pgm_stream_snapshot_fail", 1s, start + step.at), step.expected);
    }
}

TEST(LogThrottle, KeysAreThrottledIndependently) {
    common::LogThrottle throttle;
    const Clock::time_point now{};
    EXPECT_TRUE(throttle.should_emit("a", 1s, now));
    EXPECT_TRUE(throttle.should_emit("b", 1s, now));
    EXPECT_FALSE(throttle.should_emit("a", 1s, now + 10ms));
    EXPECT_FALSE(throttle.should_emit("b", 1s, now + 10ms));
    EXPECT_TRUE(throttle.should_emit("c", 0s, now));
    EXPECT_TRUE(throttle.should_emit("c", 0s, now));  // a zero interval never holds back
}

TEST(LogThrottle, ConcurrentCallersWithOneKeyGetExactlyOneTrue) {
    common::LogThrottle throttle;
    const Clock::time_point now{};
    std::atomic<int> true_answers{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            if (throttle.should_emit("screen_source:main:mix_snapshot_fail", 1h, now)) {
                ++true_answers;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(true_answers.load(), 1);
}

TEST(LogThrottle, ProcessWideThrottleAnswersTrueOnceWithinALongInterval) {
    EXPECT_TRUE(common::should_emit_throttled_log("log_throttle_test:process_wide", 1h));
    EXPECT_FALSE(common::should_emit_throttled_log("log_throttle_test:process_wide", 1h));
}

}  // namespace
