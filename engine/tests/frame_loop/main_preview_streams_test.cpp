#include <gtest/gtest.h>

#include <limits>

#include "frame_loop/main_preview_streams.hpp"

namespace {

using namespace std::chrono_literals;

TEST(MainPreviewStreams, EncodersAreFedAtThePreviewRateNotAtEveryTick) {
    engine::PreviewFeedSchedule schedule;
    auto now = std::chrono::steady_clock::time_point{} + 1s;
    const auto tick = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / 60.0));
    int fed = 0;
    for (int index = 0; index < 120; ++index) {
        fed += schedule.due(now, 30) ? 1 : 0;
        now += tick;
    }
    // Two seconds of a 60 fps loop feed a 30 fps stream sixty times.
    EXPECT_NEAR(fed, 60, 1);
}

TEST(MainPreviewStreams, LateTickFeedsOnceAndRestartsTheCadence) {
    engine::PreviewFeedSchedule schedule;
    auto now = std::chrono::steady_clock::time_point{} + 1s;
    EXPECT_TRUE(schedule.due(now, 30));
    now += 500ms;
    EXPECT_TRUE(schedule.due(now, 30));
    EXPECT_FALSE(schedule.due(now + 1ms, 30));
    EXPECT_TRUE(schedule.due(now + 34ms, 30));
}

TEST(MainPreviewStreams, StreamRateAndBitRateFollowTheComposition) {
    struct FpsCase {
        double composition_fps;
        std::uint32_t expected;
    };
    for (const FpsCase& test : std::vector<FpsCase>{{59.94, 30}, {24.0, 24}, {0.0, 30}, {0.4, 1},
                                                    {std::numeric_limits<double>::infinity(), 30}}) {
        EXPECT_EQ(engine::preview_stream_target_fps_from_composition(test.composition_fps), test.expected)
            << test.composition_fps;
    }
    EXPECT_EQ(engine::preview_h264_bitrate(1280, 720), 4'000'000u);
    EXPECT_EQ(engine::preview_h264_bitrate(960, 540), 2'800'000u);
    EXPECT_EQ(engine::preview_h264_bitrate(640, 360), 1'800'000u);
}

}  // namespace
