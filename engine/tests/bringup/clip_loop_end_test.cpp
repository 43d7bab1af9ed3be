#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/av/test_clips.hpp"
#include "running_engine.hpp"
#include "support/wait_until.hpp"

// The end of a ProRes clip's range as an operator meets it: the real engine
// plays a 10 s clip on program, driven over its control connection, and what
// happens at the end shows in its replies and its log.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;

fs::path ten_second_prores() {
    return test_clips::make("prores_proxy_10s_30fps.mov",
                            {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"}, false, "48000", true, 30,
                            10);
}

TEST(ClipLoopEnd, ProResRangeEndsHandOverWrapBounceOrClearByThePlaybackMode) {
    struct Case {
        const char* mode;
        std::optional<double> seek_out;
        double start;
        // The log line that shows the end was met as the mode says; empty for none.
        const char* line;
    };
    const Case cases[] = {
        {"loop", std::nullopt, 9.0, "[MetalVideoDecoder] ProRes forward loop-wrap handoff consumed without EOF stall at seek_in=0.000s"},
        {"loop", 8.0, 7.5, "[MetalVideoDecoder] ProRes forward loop-wrap boundary hit: wrapping to seek_in=0.000s from seek_out=8.000s"},
        {"bounce", 8.0, 7.5, ""},
        {"clear", 8.0, 7.5, ""},
    };
    const fs::path source = ten_second_prores();
    ASSERT_FALSE(source.empty()) << "ffmpeg could not make the clip";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.seek_out ? " with an out point" : " over the whole clip"));
        RunningEngine engine;
        const fs::path media = settings::AppSettings::media_dir(engine.home);
        fs::create_directories(media);
        const fs::path clip = media / "ten.mov";
        fs::copy_file(source, clip);
        ASSERT_TRUE(await_connectable(engine.control_port, 20s));
        LineClient client(engine.control_port);
        int message_id = 1;
        const auto send = [&](json command) { return send_command(client, std::move(command), message_id++); };
        EXPECT_EQ(send({{"cmd", "video.load"}, {"video_id", "ten"}, {"path", clip.string()}}).value("type", ""), "ok");
        EXPECT_EQ(send({{"cmd", "video.set_playback_mode"}, {"video_id", "ten"}, {"mode", c.mode}}).value("type", ""), "ok");
        EXPECT_EQ(send({{"cmd", "layer.add"},
                        {"screen_id", "main"},
                        {"bus", "pvw"},
                        {"source", {{"type", "video"}, {"video_id", "ten"}}}})
                      .value("type", ""),
                  "layer_added");
        EXPECT_EQ(send({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}}).value("type", ""), "ok");
        const auto info = [&] { return send({{"cmd", "video.get_info"}, {"video_id", "ten"}}); };
        // The clip opens when it first goes on program; its out point is set on the open clip.
        ASSERT_TRUE(support::wait_until([&] { return info().value("duration", 0.0) > 9.0; }, 20s, 20ms));
        if (c.seek_out) {
            EXPECT_EQ(send({{"cmd", "video.set_seek_out"}, {"video_id", "ten"}, {"time", *c.seek_out}}).value("type", ""),
                      "ok");
        }
        EXPECT_EQ(send({{"cmd", "video.seek"}, {"video_id", "ten"}, {"time", c.start}}).value("type", ""), "ok");
        EXPECT_EQ(send({{"cmd", "video.play"}, {"video_id", "ten"}}).value("type", ""), "ok");

        const std::string mode = c.mode;
        if (mode == "loop") {
            ASSERT_TRUE(support::wait_until(
                [&] { return engine.process->out().find(c.line) != std::string::npos; }, 30s, 20ms))
                << engine.process->out();
            // Playing on from the in point.
            EXPECT_TRUE(support::wait_until(
                [&] {
                    const json after = info();
                    return after.value("is_playing", false) && after.value("current_time", 99.0) < 2.0;
                },
                10s, 20ms));
        } else if (mode == "bounce") {
            std::optional<json> turned;
            ASSERT_TRUE(support::wait_until(
                [&] {
                    const json now = info();
                    if (now.value("play_direction", 1) < 0) turned = now;
                    return turned.has_value();
                },
                30s, 5ms));
            // Turned round at the last frame before the out point and plays on backwards.
            EXPECT_TRUE(turned->value("is_playing", false));
            EXPECT_LE(turned->value("current_time", 99.0), 8.0 - 1.0 / 30.0 + 1e-3);
            EXPECT_GT(turned->value("current_time", 0.0), 7.5);
            ASSERT_TRUE(support::wait_until([&] { return info().value("current_time", 99.0) < 7.8; }, 10s, 20ms));
            EXPECT_EQ(info().value("play_direction", 1), -1);
        } else {
            // Stopped on the last frame before the out point. (Hidden from
            // then on in the clip's state; the decoder tests read that.)
            ASSERT_TRUE(support::wait_until([&] { return !info().value("is_playing", true); }, 30s, 20ms));
            EXPECT_NEAR(info().value("current_time", 0.0), 8.0 - 1.0 / 30.0, 1e-3);
        }

        engine.process->send(SIGTERM);
        EXPECT_EQ(engine.process->wait_exit(10s), 0);
        const std::string out = engine.process->out();
        if (mode == "loop" && !c.seek_out) {
            const std::size_t handoff =
                out.find("[MetalVideoDecoder] ProRes forward stream loop-wrap handoff#1 at seek_in=0.000s");
            ASSERT_NE(handoff, std::string::npos) << out;
            EXPECT_LT(handoff, out.find(c.line));
            EXPECT_EQ(count_occurrences(out, "loop-wrap EOF reached"), 0u);
        }
        if (mode != "loop") {
            EXPECT_EQ(count_occurrences(out, "boundary hit"), 0u);
        }
    }
}

// A seek made while the clip is paused puts the target's frame on program:
// each frame of the clip has its own colour, read back from the program
// surface.
TEST(ClipPausedSeek, ProgramShowsTheFrameOfTheTarget) {
    RunningEngine engine;
    const fs::path media = settings::AppSettings::media_dir(engine.home);
    fs::create_directories(media);
    const fs::path clip = media / "colours.mp4";
    fs::copy_file(test_clips::h264(), clip);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);
    int message_id = 1;
    const auto send = [&](json command) { return send_command(client, std::move(command), message_id++); };
    EXPECT_EQ(send({{"cmd", "video.load"}, {"video_id", "colours"}, {"path", clip.string()}}).value("type", ""), "ok");
    EXPECT_EQ(send({{"cmd", "layer.add"},
                    {"screen_id", "main"},
                    {"bus", "pvw"},
                    {"source", {{"type", "video"}, {"video_id", "colours"}}}})
                  .value("type", ""),
              "layer_added");
    EXPECT_EQ(send({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}}).value("type", ""), "ok");
    const auto info = [&] { return send({{"cmd", "video.get_info"}, {"video_id", "colours"}}); };
    ASSERT_TRUE(support::wait_until([&] { return info().value("duration", 0.0) > 1.0; }, 20s, 20ms));
    EXPECT_EQ(send({{"cmd", "video.pause"}, {"video_id", "colours"}}).value("type", ""), "ok");
    ASSERT_TRUE(support::wait_until([&] { return !info().value("is_playing", true); }, 10s, 20ms));

    // Frames of the clip are 0.04 s apart; a frame within 0.18 s of the target is four frames or fewer off.
    for (const double target : {1.3, 0.4}) {
        SCOPED_TRACE("target " + std::to_string(target));
        EXPECT_EQ(send({{"cmd", "video.seek"}, {"video_id", "colours"}, {"time", target}}).value("type", ""), "ok");
        const int wanted = static_cast<int>(std::lround(target * test_clips::kFps));
        int shown = -1;
        EXPECT_TRUE(support::wait_until(
            [&] {
                const auto pixel = centre_pixel(*pgm_id);
                if (!pixel) return false;
                shown = test_clips::nearest_frame((*pixel)[2], (*pixel)[1], (*pixel)[0]);
                return std::abs(shown - wanted) <= 4;
            },
            10s, 20ms))
            << "program shows frame " << shown << ", the target is frame " << wanted;
        EXPECT_FALSE(info().value("is_playing", true));
    }
    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

// Playback settings as a client sends them around a clip's load and its
// takes: the colour clip (2 s, 25 fps, a colour per frame) on program.
class ClipOnProgram : public ::testing::Test {
protected:
    RunningEngine engine;
    fs::path clip;
    std::optional<LineClient> client;
    int message_id = 1;

    void SetUp() override {
        const fs::path media = settings::AppSettings::media_dir(engine.home);
        fs::create_directories(media);
        clip = media / "colours.mp4";
        fs::copy_file(test_clips::h264(), clip);
        ASSERT_TRUE(await_connectable(engine.control_port, 20s));
        client.emplace(engine.control_port);
    }
    void TearDown() override {
        engine.process->send(SIGTERM);
        EXPECT_EQ(engine.process->wait_exit(10s), 0);
    }
    json send(json command) { return send_command(*client, std::move(command), message_id++); }
    std::string sent(json command) { return send(std::move(command)).value("type", ""); }
    json info() { return send({{"cmd", "video.get_info"}, {"video_id", "colours"}}); }
    // Loads the clip, puts it on a preview layer and takes it to program.
    void load_and_take(const json& layer_patch, const std::vector<json>& before_take = {}) {
        EXPECT_EQ(sent({{"cmd", "video.load"}, {"video_id", "colours"}, {"path", clip.string()}}), "ok");
        for (const json& command : before_take) EXPECT_EQ(sent(command), "ok") << command.dump();
        EXPECT_EQ(sent({{"cmd", "layer.add"},
                        {"screen_id", "main"},
                        {"bus", "pvw"},
                        {"source", {{"type", "video"}, {"video_id", "colours"}}},
                        {"patch", layer_patch}}),
                  "layer_added");
        EXPECT_EQ(sent({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}}), "ok");
    }
};

// In and out points sent while the load still waits for its codec probe
// reach the clip when it opens: it stops in "clear" mode at that out point.
TEST_F(ClipOnProgram, PointsSentRightAfterTheLoadReachTheClip) {
    load_and_take(json::object(), {{{"cmd", "video.set_playback_mode"}, {"video_id", "colours"}, {"mode", "clear"}},
                                   {{"cmd", "video.set_seek_in"}, {"video_id", "colours"}, {"time", 0.4}},
                                   {{"cmd", "video.set_seek_out"}, {"video_id", "colours"}, {"time", 1.2}}});
    ASSERT_TRUE(support::wait_until([&] { return info().value("duration", 0.0) > 1.0; }, 20s, 20ms));
    ASSERT_TRUE(support::wait_until([&] { return !info().value("is_playing", true); }, 20s, 20ms));
    EXPECT_NEAR(info().value("current_time", 0.0), 1.2, 0.06) << "stopped at the out point";
}

// A clip a take restarted and then sought into its out point stops there in
// "clear" mode, hidden; the end of the seek's restart must not show it again.
TEST_F(ClipOnProgram, ClipClearedAtItsOutPointAfterATakeAndASeekStaysOffProgram) {
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    load_and_take({{"restart_on_take", true}});
    ASSERT_TRUE(support::wait_until([&] { return info().value("duration", 0.0) > 1.0; }, 20s, 20ms));
    EXPECT_EQ(sent({{"cmd", "video.set_playback_mode"}, {"video_id", "colours"}, {"mode", "clear"}}), "ok");
    EXPECT_EQ(sent({{"cmd", "video.set_seek_out"}, {"video_id", "colours"}, {"time", 1.6}}), "ok");
    const auto shown = [&] {
        const auto pixel = centre_pixel(*pgm_id);
        return pixel && ((*pixel)[0] > 16 || (*pixel)[1] > 16 || (*pixel)[2] > 16);
    };
    ASSERT_TRUE(support::wait_until(shown, 20s, 20ms)) << "the clip is on program";

    EXPECT_EQ(sent({{"cmd", "video.seek"}, {"video_id", "colours"}, {"time", 1.6}}), "ok");
    ASSERT_TRUE(support::wait_until([&] { return !info().value("is_playing", true); }, 20s, 20ms));
    ASSERT_TRUE(support::wait_until([&] { return !shown(); }, 20s, 20ms)) << "cleared at its out point";
    // Watched past the restart's longest window (2 s), with room to spare.
    const auto until = std::chrono::steady_clock::now() + 4s;
    int shown_again = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (shown()) ++shown_again;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(shown_again, 0) << "program showed the cleared clip again";
    EXPECT_FALSE(info().value("is_playing", true));
}

}  // namespace
