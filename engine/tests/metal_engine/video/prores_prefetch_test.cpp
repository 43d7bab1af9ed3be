#include <atomic>
#include <cmath>
#include <condition_variable>

#include <gtest/gtest.h>

#include "metal_engine/video/fallback_video_reader.hpp"
#include "metal_engine/video/prores_prefetch.hpp"
#include "platform/av/test_clips.hpp"
#include "support/wait_until.hpp"

namespace {

using namespace metal_engine::video;

// Far beyond what a decoder thread needs; reaching it fails the case.
constexpr std::chrono::milliseconds kDeadline{10000};

TEST(FallbackVideoReader, TimeRangeFollowsTheFileAndTheCaller) {
    using Range = FallbackAssetVideoReader::TimeRange;
    const auto range = [](double start, double duration, double file) {
        const Range r = FallbackAssetVideoReader::reader_time_range(start, duration, file);
        return std::make_pair(r.start, r.length);
    };
    EXPECT_EQ(range(12.0, 10.0, 10.0), std::make_pair(9.95, 0.05));
    EXPECT_EQ(range(-1.0, NAN, 10.0), std::make_pair(0.0, 10.0));
    EXPECT_EQ(range(0.0, NAN, 0.0), std::make_pair(0.0, 14400.0));
    EXPECT_EQ(range(0.0, 0.03, 0.0), std::make_pair(0.0, 0.05));
}

TEST(ProResPrefetch, ForwardChunkFromAStartTime) {
    VideoOutputFormat format{VideoSwitches{}};
    auto chunk = build_prores_forward_chunk(format, test_clips::prores(), true, 5, 1.0, 0.04, 2.0, NAN);
    ASSERT_TRUE(chunk) << chunk.error();
    ASSERT_EQ(chunk->size(), 5u);
    EXPECT_NEAR(chunk->front().timestamp(), 1.0, 1e-6);
    EXPECT_NEAR(chunk->back().timestamp(), 1.16, 1e-6);
    auto limited = build_prores_forward_chunk(format, test_clips::prores(), true, 0, 1.0, 0.04, 2.0, 1.0);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->size(), 2u) << "max_frames 0 still allows two frames";
}

TEST(ProResPrefetch, ReverseChunkEndsAtTheAnchor) {
    VideoOutputFormat format{VideoSwitches{}};
    auto chunk = build_prores_reverse_chunk(format, test_clips::prores(), true, 4, 2, 1.0, 0.04, 2.0);
    ASSERT_TRUE(chunk) << chunk.error();
    ASSERT_LE(chunk->size(), 4u);
    EXPECT_LE(chunk->back().timestamp(), 1.02);
    EXPECT_NEAR(chunk->back().timestamp(), 1.0, 1e-6);
    EXPECT_TRUE(std::is_sorted(chunk->begin(), chunk->end(),
                               [](const VideoFrame& a, const VideoFrame& b) { return a.timestamp() < b.timestamp(); }));
    auto missing = build_prores_reverse_chunk(format, test_clips::cache_folder() / "none.mov", true, 4, 1, 1.0, 0.04, 2.0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "failed to create ProRes reverse chunk reader");
}

TEST(ProResPrefetch, AtMostTwoWorkersRunAndCancellingStopsThem) {
    PrefetchWorkers workers;
    std::atomic<int> stopped{0};
    const auto until_cancelled = [&](const std::atomic<bool>& cancelled) {
        while (!cancelled.load()) std::this_thread::yield();
        ++stopped;
    };
    EXPECT_TRUE(workers.start("prefetch-a", until_cancelled));
    EXPECT_TRUE(workers.start("prefetch-b", until_cancelled));
    EXPECT_FALSE(workers.start("prefetch-c", until_cancelled));
    EXPECT_EQ(workers.in_flight(), 2u);
    workers.cancel_all();
    ASSERT_TRUE(support::wait_until([&] { return stopped.load() == 2; }, kDeadline, support::kYieldOnly));
    EXPECT_TRUE(support::wait_until([&] { return workers.in_flight() == 0; }, kDeadline, support::kYieldOnly));
    EXPECT_TRUE(workers.start("prefetch-d", [](const std::atomic<bool>&) {}));

    std::atomic<bool> cancelled{true};
    VideoOutputFormat format{VideoSwitches{}};
    auto chunk = build_prores_forward_chunk(format, test_clips::prores(), true, 5, 0.0, 0.04, 2.0, NAN, &cancelled);
    ASSERT_FALSE(chunk);
    EXPECT_EQ(chunk.error(), "cancelled");
}

TEST(ProResPrefetch, AWorkersChunkArrivesOverItsChannelAndCancellingItStopsOnlyIt) {
    VideoOutputFormat format{VideoSwitches{}};  // outlives the workers, who record into it
    PrefetchWorkers workers;
    auto channel = std::make_shared<ReversePrefetchChannel>();
    ReversePrefetchResult received;
    EXPECT_EQ(channel->try_receive(received), ReversePrefetchChannel::Poll::empty);
    ASSERT_TRUE(workers.start("prefetch-a", channel->cancel_flag(), [channel, &format](const std::atomic<bool>& cancelled) {
        ReversePrefetchResult result;
        result.generation = 7;
        result.anchor = 1.0;
        auto built = build_prores_reverse_chunk(format, test_clips::prores(), true, 4, 1, 1.0, 0.04, 2.0, &cancelled);
        if (built) result.frames = std::move(*built);
        channel->send(std::move(result));
        channel->close();
    }));
    ReversePrefetchChannel::Poll polled = ReversePrefetchChannel::Poll::empty;
    ASSERT_TRUE(support::wait_until(
        [&] { return (polled = channel->try_receive(received)) != ReversePrefetchChannel::Poll::empty; }, kDeadline,
        support::kYieldOnly));
    ASSERT_EQ(polled, ReversePrefetchChannel::Poll::result);
    EXPECT_EQ(received.generation, 7u);
    ASSERT_EQ(received.frames.size(), 4u);
    EXPECT_NEAR(received.frames.back().timestamp(), 1.0, 1e-6);
    EXPECT_EQ(channel->try_receive(received), ReversePrefetchChannel::Poll::closed) << "one result per channel";

    // Dropping one receiver stops its worker and leaves the other running.
    auto dropped = std::make_shared<ReversePrefetchChannel>();
    auto kept = std::make_shared<ReversePrefetchChannel>();
    std::atomic<bool> release{false};
    const auto wait = [&release](std::shared_ptr<ReversePrefetchChannel> channel) {
        return [channel, &release](const std::atomic<bool>& cancelled) {
            while (!cancelled.load() && !release.load()) std::this_thread::yield();
            ReversePrefetchResult result;
            if (cancelled.load()) result.error = "cancelled";
            channel->send(std::move(result));
        };
    };
    ASSERT_TRUE(workers.start("prefetch-b", dropped->cancel_flag(), wait(dropped)));
    ASSERT_TRUE(workers.start("prefetch-c", kept->cancel_flag(), wait(kept)));
    dropped->cancel();
    ASSERT_TRUE(support::wait_until([&] { return workers.in_flight() == 1; }, kDeadline, support::kYieldOnly));
    ASSERT_EQ(dropped->try_receive(received), ReversePrefetchChannel::Poll::result);
    EXPECT_EQ(received.error, "cancelled");
    EXPECT_EQ(kept->try_receive(received), ReversePrefetchChannel::Poll::empty);
    release = true;
    ASSERT_TRUE(support::wait_until([&] { return kept->try_receive(received) == ReversePrefetchChannel::Poll::result; },
                                    kDeadline, support::kYieldOnly));
    EXPECT_FALSE(received.error);

    // A channel closed without a result says so.
    ReversePrefetchChannel silent;
    silent.close();
    silent.send(ReversePrefetchResult{});
    EXPECT_EQ(silent.try_receive(received), ReversePrefetchChannel::Poll::closed);
}

}  // namespace
