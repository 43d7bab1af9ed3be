// Loaded clips that no screen uses, on real decoders: ordinary clips are
// paused once and stay loaded, timeline instances go at once, grid
// instances after their grace, orphaned ones included. The clock is passed
// in, so the grace is measured on it and not on the wall.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "frame_loop/loop_media.hpp"
#include "frame_loop/media_cleanup.hpp"
#include "loop_fixture.hpp"
#include "metal_engine/video/decoder_threads.hpp"
#include "platform/av/test_clips.hpp"
#include "support/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ids = std::set<std::string>;

class MediaCleanupTest : public ::testing::Test {
protected:
    metal_engine::video::DecoderThreads decoder_threads;
    engine::LoopMedia media{metal_engine::video::default_video_decoder_factory(nullptr, decoder_threads), std::nullopt,
                            engine_testing::shared_renderer()};
    const Clock::time_point t0 = Clock::now();

    void load_playing(const Ids& ids) {
        for (const std::string& id : ids) {
            ASSERT_TRUE(media.load_video_with_probe_hint(id, test_clips::h264().string(), {}).has_value()) << id;
            media.play_video(id, Clock::now());
        }
        for (const std::string& id : ids) {
            support::wait_until([&] { return playing(id); }, 10s, 5ms);
            ASSERT_TRUE(playing(id)) << id;
        }
    }
    // A pause reaches the decoder on its own thread.
    bool paused_soon(const std::string& id) const {
        support::wait_until([&] { return !playing(id); }, 10s, 5ms);
        return !playing(id);
    }
    bool playing(const std::string& id) const {
        const auto info = media.get_video_info(id);
        return info && info->playing;
    }
    Ids loaded() const {
        const auto ids = media.loaded_video_ids();
        return {ids.begin(), ids.end()};
    }
};

TEST_F(MediaCleanupTest, UnusedClipsArePausedOrUnloadedByKind) {
    engine::MediaCleanup cleanup(8000ms);
    cleanup.grid_media().grid_media_ids = {"__grd_owned"};
    load_playing({"shown", "idle", "__tlm_gone", "__grd_owned", "__grd_orphan"});

    cleanup.run(media, {"shown"}, t0);
    EXPECT_EQ(loaded(), (Ids{"__grd_orphan", "__grd_owned", "idle", "shown"}));
    EXPECT_TRUE(playing("shown"));
    EXPECT_TRUE(paused_soon("idle"));
    EXPECT_TRUE(paused_soon("__grd_owned")) << "a grid instance within its grace is paused like any unused clip";
    // An orphan is only waited out: nothing pauses it before it goes.
    EXPECT_TRUE(playing("__grd_orphan"));

    cleanup.run(media, {"shown"}, t0 + 7999ms);
    EXPECT_EQ(loaded(), (Ids{"__grd_orphan", "__grd_owned", "idle", "shown"}));
    cleanup.run(media, {"shown"}, t0 + 8000ms);
    // Both grid instances go once their grace has passed; an orphan's idle
    // time survives the ticks in between.
    EXPECT_EQ(loaded(), (Ids{"idle", "shown"}));
    EXPECT_TRUE(cleanup.grid_media().grid_media_ids.empty());
    EXPECT_TRUE(cleanup.grid_media().grid_media_idle_since.empty());
}

TEST_F(MediaCleanupTest, AGridInstanceShownAgainStartsAFreshGrace) {
    engine::MediaCleanup cleanup(8000ms);
    cleanup.grid_media().grid_media_ids = {"__grd_a", "__grd_orphan"};
    load_playing({"__grd_a", "__grd_orphan"});
    cleanup.run(media, {}, t0);
    cleanup.run(media, {"__grd_a", "__grd_orphan"}, t0 + 5000ms);
    EXPECT_TRUE(cleanup.grid_media().grid_media_idle_since.empty());
    // The grid gives the orphan up; it counts from its first unused tick.
    cleanup.grid_media().grid_media_ids.erase("__grd_orphan");
    cleanup.run(media, {}, t0 + 6000ms);
    cleanup.run(media, {}, t0 + 13999ms);
    EXPECT_EQ(loaded(), (Ids{"__grd_a", "__grd_orphan"}));
    cleanup.run(media, {}, t0 + 14000ms);
    EXPECT_TRUE(loaded().empty());
}

TEST_F(MediaCleanupTest, GraceTimesDecideWhenGridInstancesGo) {
    struct Case {
        std::chrono::milliseconds grace;
        Clock::duration second_tick;
        Ids left_after_second_tick;
    };
    const Case cases[] = {
        {0ms, 0ms, {}},
        {500ms, 499ms, {"__grd_owned", "__grd_orphan"}},
        {500ms, 500ms, {}},
        {120000ms, 119999ms, {"__grd_owned", "__grd_orphan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grace.count());
        engine::MediaCleanup cleanup(c.grace);
        cleanup.grid_media().grid_media_ids = {"__grd_owned"};
        load_playing({"__grd_owned", "__grd_orphan"});
        cleanup.run(media, {}, t0);
        cleanup.run(media, {}, t0 + c.second_tick);
        EXPECT_EQ(loaded(), c.left_after_second_tick);
        for (const std::string& id : loaded()) media.unload_video(id);
    }
}

}  // namespace
