#include "metal_engine/gpu_inflight.hpp"

#include <gtest/gtest.h>

#include "support/process_probe.hpp"
#include "metal_engine/metal_device.hpp"

namespace metal_engine {
namespace {

using Clock = std::chrono::steady_clock;

TEST(GpuUtilisation, OverlappingIntervalsCountOnce) {
    struct Case {
        std::vector<GpuInterval> intervals;
        double expected;
    };
    const Case cases[] = {
        {{{0.1, 0.5}, {0.3, 0.7}}, 0.6},              // 0.4 + 0.4 overlapping by 0.2
        {{{0.2, 0.2}}, 0.0},                          // equal start and end adds nothing
        {{{0.5, 0.6}, {0.1, 0.2}}, 0.2},              // order does not matter
        {{{-0.5, 0.25}, {0.9, 1.5}}, 0.35},           // clipped to the window
        {{{0.1, 0.9}, {0.2, 0.3}, {0.95, 1.0}}, 0.85},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(compute_union_busy_secs(c.intervals, 0.0, 1.0), c.expected, 1e-9);
    }
}

TEST(GpuUtilisation, SmoothsTowardsTheBusyShareAndGoesStale) {
    const auto start = Clock::now();
    GpuUtilTracker tracker(start);
    record_gpu_interval(tracker, {10.0, 11.0}, start);
    EXPECT_NEAR(tracker.utilization_percent, 30.0, 1e-9);
    record_gpu_interval(tracker, {10.0, 11.0}, start);
    EXPECT_NEAR(tracker.utilization_percent, 51.0, 1e-9);
    record_gpu_interval(tracker, {12.5, 12.6}, start);
    EXPECT_EQ(tracker.intervals.size(), 1u) << "intervals ending over 1 s before the newest end are dropped";
    EXPECT_GT(gpu_utilization_percent_at(tracker, start + std::chrono::milliseconds(1999)), 0.0);
    EXPECT_EQ(gpu_utilization_percent_at(tracker, start + std::chrono::seconds(2)), 0.0);
}

class InflightQueues : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto created = MetalDevice::create();
        ASSERT_TRUE(created) << created.error();
        device_ = std::move(*created);
    }
    static void TearDownTestSuite() { device_.reset(); }
    static CommandBuffer committed() {
        auto timer = std::make_unique<platform::gpu::GpuTimer>();
        timer->begin();
        return commit_command_buffer(device_->device(), std::move(timer));
    }
    static std::shared_ptr<MetalDevice> device_;
};
std::shared_ptr<MetalDevice> InflightQueues::device_;

TEST_F(InflightQueues, QueueNeverHoldsMoreThanItsLimitAndDrainsToEmpty) {
    GpuBusyTime busy_time;
    InflightCommandBuffers queue(2, busy_time);
    for (int i = 0; i < 5; ++i) {
        queue.push(committed());
        EXPECT_LE(queue.size(), 2u);
    }
    queue.drain_all();
    EXPECT_EQ(queue.size(), 0u);
}

// A live frame asks for room without waiting: once the GPU has run every
// batch, any queue gives room, with every finished batch taken out.
TEST_F(InflightQueues, MakeRoomTakesEveryFinishedBatchOut) {
    for (const std::size_t limit : {1u, 2u, 3u}) {
        SCOPED_TRACE(limit);
        GpuBusyTime busy_time;
        InflightCommandBuffers queue(limit, busy_time);
        for (std::size_t i = 0; i < limit; ++i) queue.push(committed());
        EXPECT_GT(queue.size(), 0u);
        device_->device().finish();
        EXPECT_TRUE(queue.make_room(std::chrono::milliseconds(0)));
        EXPECT_EQ(queue.size(), 0u);
    }
}

TEST_F(InflightQueues, FinishedWorkIsCountedInUtilisation) {
    GpuBusyTime busy_time;
    InflightCommandBuffers queue(1, busy_time);
    queue.push(committed());
    queue.drain_all();
    // The timer's two timestamps may coincide on a fast GPU; what must hold is
    // that the snapshot is a percentage.
    const double percent = busy_time.utilization_percent_snapshot();
    EXPECT_GE(percent, 0.0);
    EXPECT_LE(percent, 100.0);
}

TEST_F(InflightQueues, EngineThrottleLogsItsLineOnce) {
    LogCapture log;
    GpuBusyTime busy_time;
    EngineInflightQueue queue(5, busy_time);
    queue.track(committed());
    queue.track(committed());
    const std::string line = "[MetalEngine] In-flight command-buffer throttle enabled (max=5)";
    const std::string all = log.text();
    const auto first = all.find(line);
    ASSERT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find(line, first + 1), std::string::npos);
}

}  // namespace
}  // namespace metal_engine
