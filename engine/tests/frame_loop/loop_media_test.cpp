#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compositor/playback_mode.hpp"
#include "engine_state/engine_state.hpp"
#include "frame_loop/loop_media.hpp"
#include "frame_loop/video_requests.hpp"
#include "loop_fixture.hpp"
#include "metal_engine/video/decoder_threads.hpp"
#include "platform/av/test_clips.hpp"
#include "support/wait_until.hpp"

// The playback operations on real clips made by ffmpeg, with the restart
// records they leave in the shared renderer and the frames it then shows.

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 10 s at 25 fps, small: room for in and out points well inside the clip.
std::filesystem::path ten_second_clip() {
    return test_clips::make("mpeg4_10s_25fps.mp4", {"-c:v", "mpeg4", "-q:v", "5"}, false, "48000", true, 25, 10);
}

class LoopMediaTest : public ::testing::Test {
protected:
    // Declared before the media, so it outlives the clips' handles.
    metal_engine::video::DecoderThreads decoder_threads;
    metal_engine::MetalEngine& renderer = engine_testing::shared_renderer();
    engine::LoopMedia media{metal_engine::video::default_video_decoder_factory(nullptr, decoder_threads), std::nullopt,
                            renderer};
    // Restarts are armed and frames drawn for this instant, which never
    // moves: no reveal deadline passes, so only converged frames are shown.
    // It is within the renderer's first minute, before its first collection
    // of idle decoders.
    const Clock::time_point now = renderer.start_instant() + 1s;

    void load_opened(const std::string& id, const std::filesystem::path& path) {
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make the clip";
        ASSERT_TRUE(media.load_video_with_probe_hint(id, path.string(), engine::VideoLoadProbe{}));
        ASSERT_TRUE(support::wait_until(
            [&] {
                const auto info = media.get_video_info(id);
                return info && info->duration_seconds > 0.0;
            },
            20s, 5ms));
    }
    std::optional<metal_engine::PendingVideoRestart> restart(const std::string& id) const {
        return renderer.pending_video_restart(id);
    }
    // Renders until the clip's restart accepted a frame; its timestamp.
    std::optional<double> first_shown_timestamp(const std::string& id) {
        const bool accepted = support::wait_until(
            [&] {
                EXPECT_TRUE(renderer.render_frame(now + 1ms, 0));
                return !restart(id).has_value();
            },
            20s, 2ms);
        const auto& frames = metal_engine::render_state(renderer).current_frames;
        if (!accepted || !frames.contains(id)) return std::nullopt;
        return frames.at(id).timestamp;
    }
    float opacity(const std::string& id) const { return renderer.loaded_video(id)->video_opacity(); }
    static metal_engine::Layer video_layer(const std::string& video_id) {
        metal_engine::Layer layer;
        layer.id = "L1";
        layer.source = metal_engine::sources::Video{video_id};
        return layer;
    }
    // Colour at the centre of the programme bus after the last render.
    std::array<int, 3> pgm_centre() const {
        const auto bytes = renderer.pgm_bus_texture()->read_pixels();
        const std::size_t at = (18 * static_cast<std::size_t>(renderer.pgm_bus_texture()->width()) + 32) * 4;
        return std::array<int, 3>{bytes[at + 2], bytes[at + 1], bytes[at]};
    }
};

constexpr std::array<int, 3> kBlack{0, 0, 0};

TEST_F(LoopMediaTest, RestartForASwitchStartsAtTheInPointOrOneFrameBeforeTheOutPoint) {
    load_opened("clip", ten_second_clip());
    media.set_video_seek_in("clip", 2.0);
    media.set_video_seek_out("clip", 8.0);

    media.restart_video_for_switch("clip", now);
    auto armed = restart("clip");
    ASSERT_TRUE(armed.has_value());
    EXPECT_DOUBLE_EQ(armed->target_time, 2.0);
    EXPECT_FALSE(armed->manual_start);
    EXPECT_FALSE(armed->manual_reveal);
    EXPECT_EQ(armed->earliest_at - now, 350ms);
    EXPECT_EQ(armed->deadline_at - now, 2000ms);
    EXPECT_FALSE(renderer.has_cached_video_frame("clip"));
    EXPECT_EQ(opacity("clip"), 1.0f);
    const auto forward = first_shown_timestamp("clip");
    ASSERT_TRUE(forward.has_value());
    EXPECT_GE(*forward, 2.0 - 0.02);
    EXPECT_LE(*forward, 2.0 + 0.2);
    EXPECT_TRUE(support::wait_until([&] { return media.get_video_info("clip")->playing; }, 10s, 5ms));

    media.set_video_direction("clip", -1, now);
    ASSERT_TRUE(support::wait_until([&] { return media.get_video_info("clip")->play_direction < 0; }, 10s, 5ms));
    media.restart_video_for_switch("clip", now);
    armed = restart("clip");
    ASSERT_TRUE(armed.has_value());
    EXPECT_NEAR(armed->target_time, 7.96, 1e-9);
}

TEST_F(LoopMediaTest, RestartTargetsStayInsideTheClip) {
    load_opened("clip", ten_second_clip());
    const double duration = media.get_video_info("clip")->duration_seconds;
    struct Case {
        std::string name;
        std::optional<double> in_point;
        std::optional<double> out_point;
        double expected;
    };
    const std::vector<Case> cases{
        {"in point past the end", 12.0, std::nullopt, duration},
        {"out point before the in point", 5.0, 3.0, 5.0},
        {"no points", std::nullopt, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        media.set_video_seek_in("clip", c.in_point);
        media.set_video_seek_out("clip", c.out_point);
        media.restart_video_for_switch("clip", now);
        ASSERT_TRUE(restart("clip").has_value()) << c.name;
        EXPECT_DOUBLE_EQ(restart("clip")->target_time, c.expected) << c.name;
    }
    media.restart_video_for_switch("absent", now);
    EXPECT_FALSE(restart("absent").has_value()) << "an id that is not loaded arms nothing";
}

TEST_F(LoopMediaTest, SeeksLandInsideTheClipAndArmARestartThere) {
    load_opened("clip", ten_second_clip());
    const double duration = media.get_video_info("clip")->duration_seconds;
    media.play_video("clip", now);
    const std::vector<std::pair<double, double>> cases{
        {99.0, duration}, {-3.0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}, {4.4, 4.4}};
    for (const auto& [asked, expected] : cases) {
        media.seek_video("clip", asked, now);
        ASSERT_TRUE(restart("clip").has_value()) << asked;
        EXPECT_DOUBLE_EQ(restart("clip")->target_time, expected) << asked;
        EXPECT_FALSE(restart("clip")->manual_start);
    }
    const auto shown = first_shown_timestamp("clip");
    ASSERT_TRUE(shown.has_value());
    EXPECT_NEAR(*shown, 4.4, 0.2) << "the first frame shown after the seek";
}

TEST_F(LoopMediaTest, CuedClipStaysHiddenUntilItsFramesArrive) {
    load_opened("clip", ten_second_clip());
    media.set_video_seek_in("clip", 3.0);
    media.cue_video_for_manual_start("clip");
    EXPECT_LE(opacity("clip"), 0.01f);
    EXPECT_FALSE(restart("clip").has_value());

    media.play_video("clip", now);
    const auto armed = restart("clip");
    ASSERT_TRUE(armed.has_value());
    EXPECT_TRUE(armed->manual_start);
    EXPECT_TRUE(armed->manual_reveal);
    EXPECT_EQ(armed->earliest_at - now, 180ms);
    EXPECT_EQ(armed->deadline_at - now, 1200ms);
    EXPECT_LE(opacity("clip"), 0.01f) << "hidden while no frame has arrived";

    const auto shown = first_shown_timestamp("clip");
    ASSERT_TRUE(shown.has_value());
    EXPECT_NEAR(*shown, 3.0, 0.2);
    EXPECT_EQ(opacity("clip"), 1.0f) << "revealed by its first converged frame";
}

TEST_F(LoopMediaTest, UnloadingForgetsTheRestartAndTheFrames) {
    load_opened("clip", ten_second_clip());
    media.seek_video("clip", 1.0, now);
    ASSERT_TRUE(first_shown_timestamp("clip").has_value());
    media.seek_video("clip", 2.0, now);
    ASSERT_TRUE(restart("clip").has_value());
    media.unload_media("clip");
    EXPECT_FALSE(media.is_loaded("clip"));
    EXPECT_EQ(renderer.loaded_video("clip"), nullptr);
    EXPECT_FALSE(restart("clip").has_value());
    EXPECT_FALSE(renderer.has_cached_video_frame("clip"));
}

// A clip a take restarted and then sought runs into its out point in
// "clear" mode while the seek's restart still waits for frames: ending that
// restart must not show the cleared clip again.
TEST_F(LoopMediaTest, ClipClearedAtItsOutPointStaysHiddenWhenItsRestartEnds) {
    load_opened("clip", ten_second_clip());
    media.set_video_playback_mode("clip", compositor::PlaybackMode::Clear);
    media.set_video_seek_out("clip", 2.0);
    renderer.set_layers_dual({video_layer("clip")}, {});
    media.restart_video_for_switch("clip", now);
    ASSERT_TRUE(first_shown_timestamp("clip").has_value());
    ASSERT_NE(pgm_centre(), kBlack) << "the clip is on programme";

    // Nothing is rendered while it plays on, so the restart is still pending
    // when the clip meets its out point.
    media.seek_video("clip", 1.6, now);
    ASSERT_TRUE(support::wait_until([&] { return !media.get_video_info("clip")->playing; }, 10s, 5ms));
    ASSERT_LE(opacity("clip"), 0.01f) << "its mode hid it at the out point";
    ASSERT_TRUE(restart("clip").has_value());

    // Frames drawn past the restart's deadlines: the restart ends.
    const auto later = now + 3s;
    ASSERT_TRUE(support::wait_until(
        [&] {
            EXPECT_TRUE(renderer.render_frame(later, 0));
            return !restart("clip").has_value();
        },
        20s, 2ms));
    EXPECT_LE(opacity("clip"), 0.01f) << "the end of the restart showed the cleared clip again";
    EXPECT_EQ(pgm_centre(), kBlack);
    renderer.set_layers_dual({}, {});
}

// The renderer's periodic collection releases clips with no frame that no
// layer shows; their owner must unload them too, or they are reported as
// loaded while nothing can draw them until they are loaded again.
TEST_F(LoopMediaTest, ClipsTheCollectionReleasesAreUnloadedForTheirOwner) {
    load_opened("drawn", ten_second_clip());
    media.seek_video("drawn", 1.0, now);
    ASSERT_TRUE(first_shown_timestamp("drawn").has_value());
    // Loaded after that render, so neither has a frame.
    load_opened("on_layer", ten_second_clip());
    load_opened("idle", ten_second_clip());
    renderer.set_layers_dual({video_layer("on_layer")}, {});

    // A screen render that pulls no frames, a minute after the renderer began.
    ASSERT_TRUE(renderer.render_frame_with_video_pull(false, renderer.start_instant() + 61s, 0));
    media.unload_collected_clips();
    renderer.set_layers_dual({}, {});

    const std::vector<std::pair<std::string, bool>> cases{{"drawn", true}, {"on_layer", true}, {"idle", false}};
    const auto ids = media.loaded_video_ids();
    for (const auto& [id, kept] : cases) {
        EXPECT_EQ(media.is_loaded(id), kept) << id;
        EXPECT_EQ(media.get_video_info(id).has_value(), kept) << id;
        EXPECT_EQ(std::ranges::count(ids, id), kept ? 1 : 0) << id;
        EXPECT_EQ(renderer.loaded_video(id) != nullptr, kept) << id;
    }
    EXPECT_TRUE(renderer.take_collected_video_ids().empty()) << "each released clip is handed over once";

    // Loaded again, the id is a clip like any other.
    load_opened("idle", ten_second_clip());
    EXPECT_NE(renderer.loaded_video("idle"), nullptr);
}

TEST_F(LoopMediaTest, PreviewLayerSwitchingClipsNeverShowsAnEmptyFrame) {
    const auto centre = [&] {
        const auto bytes = renderer.pvw_bus_texture()->read_pixels();
        const std::size_t at = (18 * static_cast<std::size_t>(renderer.pvw_bus_texture()->width()) + 32) * 4;
        return std::array<int, 3>{bytes[at + 2], bytes[at + 1], bytes[at]};
    };
    const auto video_layer = [](const std::string& video_id) {
        metal_engine::Layer layer;
        layer.id = "L2";
        layer.source = metal_engine::sources::Video{video_id};
        return layer;
    };
    load_opened("A", test_clips::h264());
    media.play_video("A", now);
    renderer.set_layers_dual({}, {video_layer("A")});
    ASSERT_TRUE(support::wait_until(
        [&] {
            EXPECT_TRUE(renderer.render_frame(now + 1ms, 0));
            return renderer.has_cached_video_frame("A");
        },
        20s, 2ms));
    const auto shown_a = centre();
    ASSERT_NE(shown_a, (std::array<int, 3>{0, 0, 0})) << "A is drawn";

    // B is loaded as the layer switches to it: until its first frame the
    // slot keeps A's last frame, never an empty picture.
    media.pause_video("A");
    load_opened("B", ten_second_clip());
    media.play_video("B", now);
    renderer.set_layers_dual({}, {video_layer("B")});
    int held_renders = 0;
    ASSERT_TRUE(support::wait_until(
        [&] {
            EXPECT_TRUE(renderer.render_frame(now + 1ms, 0));
            if (renderer.has_cached_video_frame("B")) return true;
            ++held_renders;
            EXPECT_EQ(centre(), shown_a) << "render " << held_renders << " before B's first frame";
            return false;
        },
        20s, 2ms));
    EXPECT_NE(centre(), (std::array<int, 3>{0, 0, 0})) << "B is drawn";
    EXPECT_TRUE(metal_engine::render_state(renderer).layer_video_switch_holds.empty());

    // Back to A, which has its frame: no hold, A again.
    renderer.set_layers_dual({}, {video_layer("A")});
    ASSERT_TRUE(renderer.render_frame(now + 1ms, 0));
    EXPECT_TRUE(metal_engine::render_state(renderer).layer_video_switch_holds.empty());
    EXPECT_EQ(centre(), shown_a);
    renderer.set_layers_dual({}, {});
}

// Requests as a control client queues them, drained by the tick's stage.
class PlaybackRequestsTest : public LoopMediaTest {
protected:
    std::unique_ptr<engine::EngineState> state = engine_testing::make_state();
    engine::VideoRequestStage stage{media, nullptr};

    void request_mode(const std::string& id, const std::string& mode) {
        engine::VideoRequest request;
        request.kind = engine::VideoRequest::Kind::set_playback_mode;
        request.video_id = id;
        request.mode = mode;
        state->requests.video_requests.push(request);
        stage.early_drain(*state, now);
    }
    // The decoder takes the mode on its own thread: waits for `expected`.
    std::string mode_of(const std::string& id, const std::string& expected) {
        std::string mode;
        support::wait_until(
            [&] {
                mode = media.get_video_info(id)->playback_mode;
                return mode == expected;
            },
            10s, 5ms);
        return mode;
    }
};

TEST_F(PlaybackRequestsTest, ModeTextIsNormalisedAndWaitsForTheLoad) {
    load_opened("clip", ten_second_clip());
    const std::vector<std::pair<std::string, std::string>> cases{{" Bounce ", "bounce"}, {"HOLD", "hold"}};
    for (const auto& [given, expected] : cases) {
        request_mode("clip", given);
        EXPECT_EQ(mode_of("clip", expected), expected) << given;
    }

    request_mode("later", "clear");
    load_opened("later", ten_second_clip());
    EXPECT_EQ(mode_of("later", "clear"), "clear") << "set before the load, applied at the load";
}

// A load waits a drain for its codec probe; the in and out points queued
// behind it reach the clip when it loads, a point cleared meanwhile as none.
TEST_F(PlaybackRequestsTest, PointsQueuedBehindAWaitingLoadApplyAtTheLoad) {
    const std::filesystem::path clip = ten_second_clip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    const auto request = [&](engine::VideoRequest::Kind kind, std::optional<double> seconds = std::nullopt) {
        engine::VideoRequest queued;
        queued.kind = kind;
        queued.video_id = "later";
        queued.path = clip.string();
        queued.seek_point_seconds = seconds;
        state->requests.video_requests.push(queued);
    };
    using Kind = engine::VideoRequest::Kind;
    request(Kind::load);
    request(Kind::set_seek_in, 2.0);
    request(Kind::set_seek_in);
    request(Kind::set_seek_out, 5.0);
    request(Kind::set_seek_out, 6.0);
    stage.early_drain(*state, now);
    ASSERT_FALSE(media.is_loaded("later")) << "the load waits for its probe";
    stage.early_drain(*state, now);
    ASSERT_TRUE(media.is_loaded("later"));

    std::optional<engine::CachedVideoInfo> info;
    EXPECT_TRUE(support::wait_until(
        [&] {
            info = media.get_video_info("later");
            return info && info->duration_seconds > 0.0 && info->seek_out == std::optional<double>(6.0);
        },
        20s, 5ms));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->seek_out, std::optional<double>(6.0)) << "the last out point queued";
    EXPECT_EQ(info->seek_in, std::nullopt) << "the in point was cleared after it was set";
}

}  // namespace
