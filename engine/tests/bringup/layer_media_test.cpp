// The running engine keeping layers and loaded clips in line with what the
// screens show: a new layer learns its media's shape and is fitted into its
// screen, a clip nobody shows stops playing, and a grid decoder instance no
// grid owns is released once its grace has passed.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/av/test_clips.hpp"
#include "running_engine.hpp"

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;

void write_grey_png(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h, 128);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_GRAY;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

// Sends a command and reads until its reply, keeping every event seen on the way.
json send_keeping_events(LineClient& client, json command, std::int64_t message_id, std::vector<json>& events) {
    command["message_id"] = message_id;
    EXPECT_TRUE(client.send(command.dump() + "\n"));
    std::optional<json> reply;
    (void)await_json(
        client,
        [&](const json& value) {
            if (value.contains("event")) {
                events.push_back(value);
                return false;
            }
            if (value.value("message_id", std::int64_t{-1}) == message_id) reply = value;
            return reply.has_value();
        },
        20s);
    EXPECT_TRUE(reply.has_value()) << command.dump();
    return reply.value_or(json{});
}

std::optional<json> first_event(LineClient& client, std::vector<json>& seen, std::string_view name) {
    for (const json& event : seen) {
        if (is_event(event, name)) return event;
    }
    auto found = await_json(client, [&](const json& value) { return is_event(value, name); }, 10s);
    return found;
}

TEST(LayerMedia, APortraitPictureOnANewLayerOfAWideScreenIsFittedToItsHeight) {
    HeadlessEngine engine(small_composition(kTargetFps, 1920, 1080));
    const fs::path media = settings::AppSettings::media_dir(engine.home);
    fs::create_directories(media);
    write_grey_png(media / "portrait.png", 1080, 1920);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);
    std::vector<json> events;

    const json load = {{"cmd", "image.load"}, {"image_id", "portrait"}, {"path", (media / "portrait.png").string()}};
    EXPECT_EQ(send_keeping_events(client, load, 1, events).value("type", ""), "ok");
    const json add = {{"cmd", "layer.add"},
                      {"screen_id", "main"},
                      {"bus", "pgm"},
                      {"source", {{"type", "image"}, {"image_id", "portrait"}}}};
    const json added = send_keeping_events(client, add, 2, events);
    ASSERT_EQ(added.value("type", ""), "layer_added") << added.dump();

    const auto ratio = first_event(client, events, "layer_aspect_ratio_changed");
    ASSERT_TRUE(ratio.has_value()) << engine.process->out();
    EXPECT_EQ(ratio->value("screen_id", ""), "main");
    EXPECT_EQ(ratio->value("bus", ""), "pgm");
    EXPECT_FLOAT_EQ(ratio->value("aspect_ratio", 0.0F), 0.5625F);
    const auto size = first_event(client, events, "layer_size_changed");
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->value("layer_id", ""), ratio->value("layer_id", "?"));
    EXPECT_EQ(size->value("width", 0), 607);
    EXPECT_EQ(size->value("height", 0), 1080);

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

// One engine per grace setting: a clip played with no layer showing it is
// paused, and a grid instance that no grid owns goes once its grace passed.
TEST(LayerMedia, UnusedClipsArePausedAndOrphanedGridInstancesReleasedAfterTheirGrace) {
    struct Case {
        const char* grace_setting;
        long grace_ms;
    };
    // A setting that is no number leaves the default of 8 s.
    const Case cases[] = {{"0", 0}, {" 400 ", 400}, {"abc", 8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grace_setting);
        RunningEngine engine{{{"OV_LOG", "debug"}, {"OV_GRID_IDLE_UNLOAD_GRACE_MS", c.grace_setting}}};
        const fs::path media = settings::AppSettings::media_dir(engine.home);
        fs::create_directories(media);
        const fs::path clip = media / "colours.mp4";
        fs::copy_file(test_clips::h264(), clip);
        ASSERT_TRUE(await_connectable(engine.control_port, 20s));
        LineClient client(engine.control_port);
        int message_id = 1;
        for (const char* id : {"loose", "__grd_orphan"}) {
            const json load = {{"cmd", "video.load"}, {"video_id", id}, {"path", clip.string()}};
            EXPECT_EQ(send_command(client, load, message_id++).value("type", ""), "ok");
        }
        EXPECT_EQ(send_command(client, {{"cmd", "video.play"}, {"video_id", "loose"}}, message_id++).value("type", ""),
                  "ok");

        EXPECT_TRUE(engine.process->await_stdout("[Video Cleanup] Stopping unused video: loose\n", 20s))
            << engine.process->out();
        const std::string mark = "[Grid Cleanup] Unloading orphaned grid media '__grd_orphan' after ";
        ASSERT_TRUE(engine.process->await_stdout(mark, 30s)) << engine.process->out();
        const std::string out = engine.process->out();
        const long waited_ms = std::strtol(out.c_str() + out.find(mark) + mark.size(), nullptr, 10);
        EXPECT_GE(waited_ms, c.grace_ms);
        EXPECT_NE(out.find("ms grace\n", out.find(mark)), std::string::npos);

        // The paused clip stays loaded; the orphan is gone. Replies come from
        // a cache the loop refreshes, so they are asked until they settle.
        json info;
        json orphan;
        support::wait_until(
            [&] {
                info = send_command(client, {{"cmd", "video.get_info"}, {"video_id", "loose"}}, message_id++);
                orphan = send_command(client, {{"cmd", "video.get_info"}, {"video_id", "__grd_orphan"}}, message_id++);
                return info.value("is_playing", true) == false && orphan.value("type", "") == "video_not_found";
            },
            10s, 50ms);
        EXPECT_EQ(info.value("type", ""), "video_info") << info.dump();
        EXPECT_FALSE(info.value("is_playing", true)) << info.dump();
        EXPECT_EQ(orphan.value("type", ""), "video_not_found") << orphan.dump();

        engine.process->send(SIGTERM);
        EXPECT_EQ(engine.process->wait_exit(10s), 0);
    }
}

}  // namespace
