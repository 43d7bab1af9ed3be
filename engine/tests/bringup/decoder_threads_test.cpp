#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "headless_engine.hpp"
#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/test_clips.hpp"
#include "support/wait_until.hpp"

// What a folder of loaded clips costs the machine in threads.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;

TEST(DecoderThreads, EachLoadedClipAddsABoundedNumberOfThreads) {
    HeadlessEngine engine(small_composition(30.0, 640, 360));
    const fs::path media = settings::AppSettings::media_dir(engine.home);
    fs::create_directories(media);
    const fs::path clip = media / "tone.mp4";
    fs::copy_file(test_clips::h264(), clip);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);
    ASSERT_TRUE(client.connected());
    std::int64_t message_id = 1;

    // Opened once the codec probe landed: the clip then has a size.
    const auto load_and_open = [&](const std::string& video_id) {
        json load = {{"cmd", "video.load"}, {"video_id", video_id}, {"path", clip.string()}};
        EXPECT_EQ(send_command(client, load, message_id++).value("type", ""), "ok");
        return support::wait_until(
            [&] {
                json info = send_command(client, {{"cmd", "video.get_info"}, {"video_id", video_id}}, message_id++);
                return info.value("type", "") == "video_info" && info.value("width", 0) != 0;
            },
            30s, 50ms);
    };
    // The first clip also starts what every clip shares (probe workers, audio).
    ASSERT_TRUE(load_and_open("first"));
    std::this_thread::sleep_for(500ms);
    const std::size_t before = thread_count(engine.process->pid());

    constexpr std::size_t kClips = 6;
    for (std::size_t i = 0; i < kClips; ++i) {
        ASSERT_TRUE(load_and_open("clip" + std::to_string(i)));
    }
    std::this_thread::sleep_for(500ms);
    const std::size_t after = thread_count(engine.process->pid());

    // Per clip: its video decoder's threads, the player's and the engine's
    // decode thread, and one to spare for a short-lived worker. The audio
    // decoder runs on the player's thread.
    constexpr std::size_t kEngineThreadsPerClip = 3;
    const std::size_t per_clip_limit = platform::av::detail::kMaxVideoDecoderThreads + kEngineThreadsPerClip;
    EXPECT_LE(after - std::min(after, before), kClips * per_clip_limit)
        << "threads before: " << before << ", after " << kClips << " more clips: " << after;
    EXPECT_GT(after, before) << "the clips were not loaded";

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(30s), 0);
}

}  // namespace
