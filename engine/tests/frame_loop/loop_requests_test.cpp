#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "compositor/playback_mode.hpp"
#include "frame_loop/codec_probe.hpp"
#include "engine_state/engine_state.hpp"
#include "frame_loop/loop_media.hpp"
#include "frame_loop/switcher_requests.hpp"
#include "frame_loop/video_requests.hpp"
#include "loop_fixture.hpp"
#include "platform/av/test_clips.hpp"
#include "support/wait_until.hpp"

// The request stages of a tick against a real engine state, the real clip
// loader and a probe pool whose probes the test releases.

namespace {

using namespace std::chrono_literals;
using engine_testing::make_state;

// Probes block until released, and count how often they ran.
struct GatedProbes {
    std::mutex mutex;
    std::condition_variable released_changed;
    bool released = false;
    std::atomic<int> runs{0};

    std::unique_ptr<engine::CodecProbePool> pool() {
        return std::make_unique<engine::CodecProbePool>(
            2, 8, [this](const std::string&, const std::function<bool()>& cancelled) {
                ++runs;
                std::unique_lock lock(mutex);
                while (!released && !cancelled()) released_changed.wait_for(lock, 5ms);
                engine::VideoLoadProbe probe;
                probe.codec_hint = "h264";
                return probe;
            });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        released_changed.notify_all();
    }
};

engine::VideoRequest load(const std::string& id, const std::string& path) {
    engine::VideoRequest request;
    request.kind = engine::VideoRequest::Kind::load;
    request.video_id = id;
    request.path = path;
    return request;
}

class VideoRequestsTest : public ::testing::Test {
protected:
    std::unique_ptr<engine::EngineState> state = make_state();
    // Declared before the media, so it outlives the clips' handles.
    metal_engine::video::DecoderThreads decoder_threads;
    engine::LoopMedia media{metal_engine::video::default_video_decoder_factory(nullptr, decoder_threads), std::nullopt,
                            engine_testing::shared_renderer()};
    GatedProbes probes;
    engine::VideoRequestStage stage{media, probes.pool()};

    void await_probe_result(const std::string& path) {
        support::wait_until(
            [&] {
                stage.receive_probe_results();
                return stage.probe_hints().contains(path);
            },
            10s);
        ASSERT_TRUE(stage.probe_hints().contains(path));
    }
};

TEST_F(VideoRequestsTest, LoadsOfOnePathShareOneProbeAndPlayOnceItLands) {
    const std::string clip = test_clips::h264().string();
    state->requests.video_requests.push(load("a", clip));
    state->requests.video_requests.push(load("b", clip));

    stage.early_drain(*state, engine_testing::shared_renderer().start_instant());
    stage.late_drain(*state, engine_testing::shared_renderer().start_instant());
    EXPECT_TRUE(stage.probe_pending(clip));
    EXPECT_FALSE(media.is_loaded("a"));
    EXPECT_EQ(state->requests.video_requests.take_all().size(), 2u);  // both handed back, nothing lost
    state->requests.video_requests.push(load("a", clip));
    state->requests.video_requests.push(load("b", clip));

    probes.release();
    await_probe_result(clip);
    EXPECT_EQ(probes.runs.load(), 1);
    stage.early_drain(*state, engine_testing::shared_renderer().start_instant());
    EXPECT_TRUE(media.is_loaded("a"));
    EXPECT_TRUE(media.is_loaded("b"));
    EXPECT_TRUE(state->requests.video_requests.take_all().empty());
    EXPECT_TRUE(state->media.video_info_cache.read()->contains("a"));
    // The decoder opens the file on its own thread; the early drain started it playing.
    std::optional<engine::CachedVideoInfo> info;
    support::wait_until(
        [&] {
            info = media.get_video_info("a");
            return info && info->width_px != 0 && info->playing;
        },
        10s, 5ms);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width_px, static_cast<std::uint32_t>(test_clips::kWidth));
    EXPECT_NEAR(info->duration_seconds, 2.0, 0.1);
    EXPECT_TRUE(info->playing);
}

TEST_F(VideoRequestsTest, StillImageStartsNoProbe) {
    state->requests.video_requests.push(load("still", "/media/Poster.JPG"));
    stage.early_drain(*state, engine_testing::shared_renderer().start_instant());
    stage.late_drain(*state, engine_testing::shared_renderer().start_instant());
    EXPECT_FALSE(stage.probe_pending("/media/Poster.JPG"));
    EXPECT_TRUE(state->requests.video_requests.take_all().empty());
    EXPECT_EQ(probes.runs.load(), 0);
}

TEST_F(VideoRequestsTest, PlaybackModeForAnUnknownClipCreatesNoCacheEntry) {
    engine::VideoRequest mode;
    mode.kind = engine::VideoRequest::Kind::set_playback_mode;
    mode.video_id = "nothing";
    mode.mode = "Bounce";
    state->requests.video_requests.push(mode);
    stage.early_drain(*state, engine_testing::shared_renderer().start_instant());
    EXPECT_TRUE(state->media.video_info_cache.read()->empty());
}

TEST(VideoPlaybackMode, NormalisesTheOperatorsText) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {" Bounce ", "bounce"}, {"HOLD", "hold"}, {"clear", "clear"}, {"pingpong", "loop"}, {"", "loop"}};
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(compositor::to_string(compositor::parse_playback_mode(given)), expected) << given;
    }
}

class SwitcherRequestsTest : public ::testing::Test {
protected:
    std::unique_ptr<engine::EngineState> state = make_state();
    // Declared before the media, so it outlives the clips' handles.
    metal_engine::video::DecoderThreads decoder_threads;
    engine::LoopMedia media{metal_engine::video::default_video_decoder_factory(nullptr, decoder_threads), std::nullopt,
                            engine_testing::shared_renderer()};
    std::ostringstream diagnostics;
    const std::chrono::steady_clock::time_point now = engine_testing::shared_renderer().start_instant() + 10s;

    void queue(engine::SwitcherRequest::Kind kind, std::string screen_id,
               std::optional<std::uint64_t> duration_ms = std::nullopt) {
        engine::SwitcherRequest request;
        request.kind = kind;
        request.screen_id = std::move(screen_id);
        request.duration_ms = duration_ms;
        state->requests.switcher_requests.push(request);
    }
    std::string add_solid(switcher::BusType bus) {
        return state->switching.switcher.write()->add_layer("main", bus, compositor::LayerSource::Solid{}).value_or("");
    }
};

TEST_F(SwitcherRequestsTest, TakeStartsTheTransitionWithTheRequestedDuration) {
    add_solid(switcher::BusType::pvw);
    queue(engine::SwitcherRequest::Kind::take, "main", 1234);
    engine::apply_switcher_requests(*state, media, engine_testing::shared_renderer(), now, diagnostics);
    {
        const auto switcher = state->switching.switcher.read();
        const switcher::Screen* main = switcher->get_screen("main");
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(main->transition.active);
        EXPECT_FLOAT_EQ(main->transition.duration, 1.234f);
        EXPECT_EQ(main->transition.started_at, now);  // the tick's frame time
    }
    EXPECT_NE(diagnostics.str().find("[Switcher] TAKE - Processing 0 PVW videos, 0 already in PGM\n"),
              std::string::npos);
    EXPECT_NE(diagnostics.str().find("[Switcher] TAKE - Bus fade active (1.23s)"), std::string::npos);
    EXPECT_TRUE(state->requests.switcher_requests.take_all().empty());
}

TEST_F(SwitcherRequestsTest, TakeQueuedForAMultiviewerScreenChangesNothing) {
    const std::string id = state->switching.switcher.write()->create_screen("MULTIVIEWER_2").value_or("");
    ASSERT_EQ(id, "MULTIVIEWER_2");
    const switcher::Screen before = *state->switching.switcher.read()->get_screen(id);
    queue(engine::SwitcherRequest::Kind::take, id, 500);
    testing::internal::CaptureStdout();
    engine::apply_switcher_requests(*state, media, engine_testing::shared_renderer(), now, diagnostics);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(*state->switching.switcher.read()->get_screen(id), before);
    EXPECT_NE(logged.find("[Switcher] Ignored TAKE on multiviewer screen 'MULTIVIEWER_2'"), std::string::npos);
    EXPECT_TRUE(diagnostics.str().empty());
}

TEST_F(SwitcherRequestsTest, RequestsApplyInQueueOrder) {
    add_solid(switcher::BusType::pgm);
    const std::string preview_layer = add_solid(switcher::BusType::pvw);
    queue(engine::SwitcherRequest::Kind::swap, "main");
    queue(engine::SwitcherRequest::Kind::copy_pgm_to_pvw, "main");
    engine::apply_switcher_requests(*state, media, engine_testing::shared_renderer(), now, diagnostics);
    const auto switcher = state->switching.switcher.read();
    const switcher::Screen* main = switcher->get_screen("main");
    ASSERT_EQ(main->pgm.layers.size(), 1u);
    EXPECT_EQ(main->pgm.layers[0].id, preview_layer);
    EXPECT_EQ(main->pvw.layers, main->pgm.layers);
}

}  // namespace
