#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "platform/av/player.hpp"
#include "support/wait_until.hpp"
#include "test_clips.hpp"

namespace {

using namespace platform::av;
using Clock = std::chrono::steady_clock;

// Far beyond what the player needs; reaching it fails the case.
constexpr std::chrono::milliseconds kDeadline{5000};

int colour_index(const Picture& picture) {
    const auto& plane = picture.planes[0];
    const std::uint8_t* bgra = plane.data + (picture.height / 2) * plane.stride_bytes + (picture.width / 2) * 4;
    return test_clips::nearest_frame(bgra[2], bgra[1], bgra[0]);
}

std::unique_ptr<Player> open(bool tap = false) {
    PlayerOptions options;
    options.path = test_clips::h264();
    options.audio_tap = tap;
    auto player = Player::open(options);
    EXPECT_TRUE(player) << (player ? "" : player.error());
    return player ? std::move(*player) : nullptr;
}

TEST(Player, PausedSeekDeliversThePictureOnScreenAtTheTargetAndHoldsTheLastOne) {
    auto player = open();
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->rate(), 0.0);
    for (const double target : {1.2, 0.0, 1.99}) {
        SCOPED_TRACE(target);
        player->seek(target);
        EXPECT_DOUBLE_EQ(player->current_time(), target);
        ASSERT_TRUE(support::wait_until([&] { return player->has_new_picture_for_item_time(target); }, kDeadline));
        auto picture = player->copy_picture_for_item_time(target);
        ASSERT_TRUE(picture);
        EXPECT_EQ(colour_index(picture->picture), static_cast<int>(target * 25.0 + 1e-9));
        EXPECT_LE(picture->pts_secs, target);
        EXPECT_GT(picture->pts_secs, target - 0.04);
    }
    // Past the end the last picture stays available.
    auto held = player->copy_picture_for_item_time(5.0);
    ASSERT_TRUE(held);
    EXPECT_EQ(colour_index(held->picture), 49);
    EXPECT_EQ(player->status(), PlayerItemStatus::ready_to_play);
}

TEST(Player, ClockRunsAtTheRateAndTheTapFollowsIt) {
    auto player = open(true);
    ASSERT_TRUE(player);
    player->set_rate(2.0);
    // Taken as a renderer takes them, the pictures keep up with the clock.
    std::optional<PlayerPicture> picture;
    double now = 0.0;
    ASSERT_TRUE(support::wait_until([&] {
        now = player->current_time();
        picture = player->copy_picture_for_item_time(now);
        return now >= 0.5;
    }, kDeadline));
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->pts_secs, now, 0.1);
    std::size_t frames = 0;
    double start = -1.0;
    ASSERT_TRUE(support::wait_until([&] {
        auto audio = player->pull_tap_audio(player->current_time());
        if (audio) {
            if (start < 0.0) start = audio->start_secs;
            EXPECT_EQ(audio->channels, 2u);
            frames += audio->samples.size() / 2;
        }
        return frames >= 48000;
    }, kDeadline));
    EXPECT_NEAR(start, 0.0, 0.03);
    // What the tap gave ends where the clock is, not ahead of it.
    EXPECT_LE(start + static_cast<double>(frames) / 48000.0, player->current_time() + 0.001);
    player->pause();
    const double paused = player->current_time();
    EXPECT_DOUBLE_EQ(player->rate(), 0.0);
    EXPECT_DOUBLE_EQ(player->current_time(), paused);
}

TEST(Player, InjectedFaultsAreMendedByRecreationAndSeeks) {
    PlayerOptions options;
    options.path = test_clips::h264();
    options.faults = std::make_shared<PlayerFaults>();
    auto opened = Player::open(options);
    ASSERT_TRUE(opened);
    Player& player = **opened;
    player.seek(1.0);
    // A wedged decoder: once the ring is drained nothing new arrives (a read
    // already under way may still land, so drain until it stays quiet).
    options.faults->starve_decoder = true;
    int quiet_polls = 0;
    ASSERT_TRUE(support::wait_until([&] {
        (void)player.copy_picture_for_item_time(1.9);
        quiet_polls = player.has_new_picture_for_item_time(1.9) ? 0 : quiet_polls + 1;
        return quiet_polls >= 30;
    }, kDeadline));
    EXPECT_FALSE(support::wait_until([&] { return player.has_new_picture_for_item_time(1.9); },
                                     std::chrono::milliseconds(100)));
    player.recreate_video_output();
    EXPECT_FALSE(options.faults->starve_decoder.load());
    EXPECT_TRUE(support::wait_until([&] { return player.has_new_picture_for_item_time(1.0); }, kDeadline));

    player.set_rate(1.0);
    options.faults->drop_rate = true;
    EXPECT_DOUBLE_EQ(player.rate(), 0.0);
    options.faults->fail_item = true;
    EXPECT_EQ(player.status(), PlayerItemStatus::failed);
    player.seek(0.5);
    EXPECT_EQ(player.status(), PlayerItemStatus::ready_to_play);
}

TEST(Player, UnopenableFilesFail) {
    for (const auto& path : {test_clips::not_a_video(), test_clips::cache_folder() / "missing.mp4"}) {
        PlayerOptions options;
        options.path = path;
        auto player = Player::open(options);
        ASSERT_FALSE(player);
        EXPECT_TRUE(player.error().starts_with("Failed to")) << player.error();
    }
}

}  // namespace
