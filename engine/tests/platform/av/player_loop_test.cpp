// A looping clip seeks its open reader back instead of opening the file
// again: every pass after the first delivers the same pictures at the same
// times, opens nothing and makes no new picture buffer.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/av/player.hpp"
#include "support/wait_until.hpp"
#include "test_clips.hpp"

namespace {

using namespace platform::av;

constexpr std::chrono::milliseconds kDeadline{5000};

struct ShownFrame {
    double pts_secs = 0.0;
    std::uint64_t digest = 0;
    int colour_index = -1;
    bool operator==(const ShownFrame&) const = default;
};

ShownFrame describe(const PlayerPicture& shown) {
    const Picture& picture = shown.picture;
    const PicturePlane& plane = picture.planes[0];
    std::uint64_t digest = 1469598103934665603ull;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride_bytes;
        for (int x = 0; x < picture.width * 4; ++x) digest = (digest ^ row[x]) * 1099511628211ull;
    }
    const std::uint8_t* centre = plane.data + (picture.height / 2) * plane.stride_bytes + (picture.width / 2) * 4;
    return {shown.pts_secs, digest, test_clips::nearest_frame(centre[2], centre[1], centre[0])};
}

// One pass from `loop_in` to the end of the clip, taken a frame at a time as
// the renderer takes them. The copy handed out is dropped before the next
// one is asked for.
std::vector<ShownFrame> play_pass(Player& player, double loop_in, int first_frame,
                                  const std::function<void()>& after_first = {}) {
    player.seek(loop_in);
    std::vector<ShownFrame> frames;
    for (int n = first_frame; n < test_clips::kFrames; ++n) {
        const double due = static_cast<double>(n) / test_clips::kFps;
        if (!support::wait_until([&] { return player.has_new_picture_for_item_time(due); }, kDeadline)) {
            ADD_FAILURE() << "no picture for frame " << n;
            return frames;
        }
        const auto shown = player.copy_picture_for_item_time(due);
        if (!shown) {
            ADD_FAILURE() << "no picture handed out for frame " << n;
            return frames;
        }
        frames.push_back(describe(*shown));
        if (n == first_frame && after_first) after_first();
    }
    return frames;
}

struct LoopCase {
    std::string name;
    std::filesystem::path (*clip)();
    double loop_in_secs;
};

TEST(PlayerLoop, EveryPassRepeatsTheFirstWithoutOpeningOrAllocating) {
    const std::vector<LoopCase> cases = {
        {"h264 from the start", &test_clips::h264, 0.0},
        {"h264 from a point between key frames", &test_clips::h264, 0.4},
        {"prores from the start", &test_clips::prores, 0.0},
        {"prores from a later point", &test_clips::prores, 1.2},
    };
    constexpr int kPasses = 4;
    for (const LoopCase& loop : cases) {
        SCOPED_TRACE(loop.name);
        PlayerOptions options;
        options.path = loop.clip();
        ASSERT_FALSE(options.path.empty());
        options.counters = std::make_shared<PlayerCounters>();
        auto opened = Player::open(options);
        ASSERT_TRUE(opened) << opened.error();
        Player& player = **opened;
        const PlayerCounters& counters = *options.counters;
        const int first_frame = static_cast<int>(loop.loop_in_secs * test_clips::kFps + 1e-9);
        // The most pictures ever in use at once: a full ring and the one on screen.
        const std::uint64_t most_in_use = options.picture_ring_capacity + 1;

        // On the first pass the ring is let fill behind the picture on
        // screen, so the pool reaches the most it will ever need.
        const auto first = play_pass(player, loop.loop_in_secs, first_frame, [&] {
            EXPECT_TRUE(support::wait_until(
                [&] { return counters.picture_buffers_allocated.load() >= most_in_use; }, kDeadline));
        });
        ASSERT_EQ(first.size(), static_cast<std::size_t>(test_clips::kFrames - first_frame));
        for (std::size_t i = 0; i < first.size(); ++i) {
            const int n = first_frame + static_cast<int>(i);
            EXPECT_EQ(first[i].colour_index, n);
            EXPECT_NEAR(first[i].pts_secs, static_cast<double>(n) / test_clips::kFps, 1e-3);
        }
        const std::uint64_t buffers_after_first = counters.picture_buffers_allocated.load();
        EXPECT_LE(buffers_after_first, most_in_use);

        for (int pass = 2; pass <= kPasses; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            const auto again = play_pass(player, loop.loop_in_secs, first_frame);
            EXPECT_EQ(again, first);
            EXPECT_EQ(counters.picture_buffers_allocated.load(), buffers_after_first);
        }
        EXPECT_EQ(counters.video_reader_opens.load(), 1u);
        EXPECT_EQ(player.status(), PlayerItemStatus::ready_to_play);

        // Rebuilding the output still opens the file afresh, and plays on from the clock.
        const std::uint64_t opens_before = counters.video_reader_opens.load();
        player.recreate_video_output();
        const auto rebuilt = play_pass(player, loop.loop_in_secs, first_frame);
        EXPECT_EQ(counters.video_reader_opens.load(), opens_before + 1);
        EXPECT_EQ(rebuilt, first);
    }
}

}  // namespace
