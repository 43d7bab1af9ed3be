#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_process.hpp"
#include "platform/av/test_clips.hpp"
#include "platform/surface/shared_surface.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"

// The frame loop as an operator sees it: the real engine binary, headless, at
// a 640x360 composition, driven over its control connection.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;

constexpr double kTargetFps = 30.0;
const fs::path kSurfacesFile = "/tmp/veltrane_surfaces.txt";

struct RunningEngine {
    TempDir dir;
    fs::path home = dir.path() / "home";
    std::uint16_t control_port = free_loopback_port();
    std::uint16_t web_port = free_loopback_port();
    std::unique_ptr<EngineProcess> process;

    explicit RunningEngine(std::map<std::string, std::optional<std::string>> extra_env = {}) {
        fs::create_directories(home);
        settings::AppSettings document;
        document.composition = {kTargetFps, 640, 360};
        document.screen_compositions.clear();
        EXPECT_TRUE(document.save(home, settings::SettingsLog::standard()).has_value());
        std::string socket = "--socket=127.0.0.1:";
        socket += std::to_string(control_port);
        std::map<std::string, std::optional<std::string>> env{{"HOME", home.string()},
                                                              {"DISPLAY", std::nullopt},
                                                              {"ORVANE_DISPLAYLINK_MASTER_TIMING", "0"},
                                                              {"OV_WEB_HOST", "127.0.0.1"},
                                                              {"OV_WEB_PORT", std::to_string(web_port)}};
        env.merge(extra_env);
        process = std::make_unique<EngineProcess>(dir.path(), std::vector<std::string>{socket}, env);
    }
};

// Reads lines until one satisfies `accept` or the deadline passes.
std::optional<json> await_json(LineClient& client, const std::function<bool(const json&)>& accept,
                               std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        auto line = client.read_line(std::max(left, 1ms));
        if (!line) {
            return std::nullopt;
        }
        json value = json::parse(*line, nullptr, false);
        if (!value.is_discarded() && accept(value)) {
            return value;
        }
    }
    return std::nullopt;
}

bool is_event(const json& value, std::string_view name) {
    return value.is_object() && value.value("event", "") == name;
}

bool is_reply_to(const json& value, int message_id) {
    return value.is_object() && value.contains("type") && value.value("message_id", -1) == message_id;
}

json send_command(LineClient& client, json command, int message_id) {
    command["message_id"] = message_id;
    EXPECT_TRUE(client.send(command.dump() + "\n"));
    auto reply = await_json(client, [&](const json& value) { return is_reply_to(value, message_id); }, 10s);
    EXPECT_TRUE(reply.has_value()) << command.dump();
    return reply.value_or(json{});
}

// Surface ids the engine announced, in the order it made them.
std::vector<std::uint32_t> announced_surface_ids(const EngineProcess& process) {
    std::vector<std::uint32_t> ids;
    const std::string text = process.out() + process.err();
    constexpr std::string_view kMark = "[IOSurface] Surface ID: ";
    for (auto at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1)) {
        ids.push_back(static_cast<std::uint32_t>(std::strtoul(text.c_str() + at + kMark.size(), nullptr, 10)));
    }
    return ids;
}

// The program surface named in the shared surface file. Engines started in
// parallel by other tests write the same file, so an id this engine did not
// announce is not taken; once the file stays foreign the engine's first
// surface (the program composition is made first) is used instead.
std::optional<std::uint32_t> await_program_surface_id(const EngineProcess& process) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    std::optional<std::chrono::steady_clock::time_point> surfaces_made;
    while (std::chrono::steady_clock::now() < until) {
        const std::vector<std::uint32_t> ours = announced_surface_ids(process);
        std::ifstream file(kSurfacesFile);
        std::string line;
        std::uint32_t pgm_id = 0;
        if (std::getline(file, line) && std::sscanf(line.c_str(), "%u,", &pgm_id) == 1 &&
            std::find(ours.begin(), ours.end(), pgm_id) != ours.end()) {
            return pgm_id;
        }
        if (ours.size() >= 3 && !surfaces_made) {
            surfaces_made = std::chrono::steady_clock::now();
        }
        // The first tick writes the file well within this.
        if (surfaces_made && std::chrono::steady_clock::now() - *surfaces_made > 3s) {
            return ours.front();
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

std::optional<std::array<std::uint8_t, 4>> centre_pixel(std::uint32_t surface_id) {
    auto reader = surface::SurfaceReader::open(surface_id);
    if (!reader || reader->info().format != surface::SurfaceFormat::bgra8) {
        return std::nullopt;
    }
    auto pixels = reader->read_pixels();
    if (!pixels) {
        return std::nullopt;
    }
    const auto& info = reader->info();
    const std::size_t at = (info.height / 2) * info.bytes_per_row + (info.width / 2) * 4;
    if (at + 4 > pixels->size()) {
        return std::nullopt;
    }
    return std::array<std::uint8_t, 4>{(*pixels)[at], (*pixels)[at + 1], (*pixels)[at + 2], (*pixels)[at + 3]};
}

TEST(FrameLoop, PacesInSoftwareReportsItsRateAndStopsOnSigterm) {
    RunningEngine engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    EXPECT_TRUE(engine.process->await_stdout("[Render Loop] Using software timing at composition FPS"));
    LineClient client(engine.control_port);

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    double last_fps = 0.0;
    while (std::chrono::steady_clock::now() - started < 3s) {
        auto event = await_json(client, [](const json& value) { return is_event(value, "telemetry_update"); }, 2s);
        ASSERT_TRUE(event.has_value()) << "no telemetry";
        arrivals.push_back(std::chrono::steady_clock::now());
        last_fps = event->value("fps", 0.0);
        EXPECT_EQ(event->value("target_fps", 0.0), kTargetFps);
    }
    EXPECT_NEAR(last_fps, kTargetFps, 1.0);
    // About every 100 ms: 3 s give roughly thirty events.
    EXPECT_GE(arrivals.size(), 20u);
    EXPECT_LE(arrivals.size(), 32u);

    const auto signalled = std::chrono::steady_clock::now();
    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s);
}

TEST(FrameLoop, TakeOfASolidLayerReachesTheProgramSurface) {
    RunningEngine engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);

    json add = {{"cmd", "layer.add"},
                {"screen_id", "main"},
                {"bus", "pvw"},
                {"source", {{"type", "solid"}, {"color", {1.0, 0.0, 0.0, 1.0}}}}};
    EXPECT_EQ(send_command(client, add, 1).value("type", ""), "layer_added");
    const auto sent = std::chrono::steady_clock::now();
    json take = {{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.5}};
    EXPECT_EQ(send_command(client, take, 2).value("type", ""), "ok");

    // Red on program (BGRA), once the half-second transition has run.
    std::optional<std::array<std::uint8_t, 4>> pixel;
    const auto deadline = sent + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        pixel = centre_pixel(*pgm_id);
        if (pixel && (*pixel)[2] > 240 && (*pixel)[1] < 15 && (*pixel)[0] < 15) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(pixel.has_value());
    EXPECT_GT((*pixel)[2], 240);
    EXPECT_LT((*pixel)[1], 15);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 400ms);
    EXPECT_NE(engine.process->out().find("[Switcher] TAKE - Processing 0 PVW videos, 0 already in PGM"),
              std::string::npos);

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

TEST(FrameLoop, LoadedClipPlaysOnProgramAfterOneSharedCodecProbe) {
    RunningEngine engine(std::map<std::string, std::optional<std::string>>{{"OV_LOG", "debug"}});
    const fs::path media = settings::AppSettings::media_dir(engine.home);
    fs::create_directories(media);
    const fs::path clip = media / "colours.mp4";
    fs::copy_file(test_clips::h264(), clip);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);

    int message_id = 1;
    for (const char* id : {"clip", "clip_again"}) {
        json load = {{"cmd", "video.load"}, {"video_id", id}, {"path", clip.string()}};
        EXPECT_EQ(send_command(client, load, message_id++).value("type", ""), "ok");
    }
    json add = {{"cmd", "layer.add"},
                {"screen_id", "main"},
                {"bus", "pvw"},
                {"source", {{"type", "video"}, {"video_id", "clip"}}}};
    EXPECT_EQ(send_command(client, add, message_id++).value("type", ""), "layer_added");
    json take = {{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}};
    EXPECT_EQ(send_command(client, take, message_id++).value("type", ""), "ok");

    // The information cache fills once the probe landed and the clip opened.
    std::optional<json> info;
    const auto info_deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < info_deadline) {
        ASSERT_TRUE(client.send(R"({"cmd":"video.get_info","video_id":"clip"})"
                                "\n"));
        info = await_json(
            client, [](const json& value) { return value.value("type", "") == "video_info" ||
                                                   value.value("type", "") == "video_not_found"; },
            5s);
        if (info && info->value("type", "") == "video_info" && info->value("width", 0) != 0 &&
            info->value("duration", 0.0) > 0.0) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value("width", 0), test_clips::kWidth);
    EXPECT_EQ(info->value("height", 0), test_clips::kHeight);
    EXPECT_NEAR(info->value("duration", 0.0), 2.0, 0.1);

    // Frames of the clip differ in colour, so a second apart the program does too.
    std::optional<std::array<std::uint8_t, 4>> first;
    const auto frame_deadline = std::chrono::steady_clock::now() + 10s;
    while (!first && std::chrono::steady_clock::now() < frame_deadline) {
        first = centre_pixel(*pgm_id);
        if (first && (*first)[0] == 0 && (*first)[1] == 0 && (*first)[2] == 0) first.reset();
        if (!first) std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(first.has_value()) << "the clip never reached the program";
    // A second passes while the connection's events are drained.
    (void)await_json(client, [](const json&) { return false; }, 1s);
    const auto second = centre_pixel(*pgm_id);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
    EXPECT_EQ(count_occurrences(engine.process->out(), "[VideoLoad] Async codec probe resolved hint='h264'"), 1u);
}

}  // namespace
