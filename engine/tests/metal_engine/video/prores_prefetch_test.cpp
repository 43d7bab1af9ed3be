#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <optional>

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

// The first plane's rows, enough to tell two pictures apart.
std::uint64_t plane_digest(const VideoFrame& frame) {
    const platform::av::Picture& picture = frame.picture();
    const platform::av::PicturePlane& plane = picture.planes[0];
    std::uint64_t digest = 1469598103934665603ull;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride_bytes;
        for (std::uint32_t x = 0; x < picture.width; ++x) digest = (digest ^ row[x]) * 1099511628211ull;
    }
    return digest;
}

// A reader moved back to an in point, as a loop does before every wrap,
// gives the frame a newly opened reader gives there, and the frame taken
// before the move, still held for the wrap, keeps its pixels.
TEST(FallbackVideoReader, RewindingGivesTheFrameAFreshReaderGives) {
    struct Case {
        const char* name;
        std::filesystem::path (*clip)();
        double start;
    };
    const Case cases[] = {
        {"prores from the start", &test_clips::prores, 0.0},
        {"prores from a later point", &test_clips::prores, 1.2},
        {"h264 from a point between key frames", &test_clips::h264, 0.4},
    };
    constexpr double kDuration = 2.0;
    for (const Case& loop : cases) {
        SCOPED_TRACE(loop.name);
        VideoOutputFormat format{VideoSwitches{}};
        auto fresh = FallbackAssetVideoReader::create(format, loop.clip(), true, loop.start, kDuration);
        ASSERT_TRUE(fresh);
        const auto expected = fresh->pull_next_frame(loop.start);
        ASSERT_TRUE(expected);
        const std::uint64_t expected_digest = plane_digest(*expected);

        auto reader = FallbackAssetVideoReader::create(format, loop.clip(), true, 0.0, kDuration);
        ASSERT_TRUE(reader);
        // Read on past the in point first, as playback does before a wrap.
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(reader->pull_next_frame(0.0));
        std::optional<VideoFrame> held;
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_TRUE(reader->rewind_to(loop.start, kDuration));
            auto frame = reader->pull_next_frame(loop.start);
            ASSERT_TRUE(frame);
            EXPECT_DOUBLE_EQ(frame->timestamp(), expected->timestamp());
            EXPECT_EQ(plane_digest(*frame), expected_digest);
            if (held) {
                EXPECT_EQ(plane_digest(*held), expected_digest);
            }
            held = std::move(frame);
            // Then on to the end of the window, as a whole pass does.
            int more = 0;
            while (reader->pull_next_frame(loop.start)) ++more;
            EXPECT_GT(more, 0);
        }
    }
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
