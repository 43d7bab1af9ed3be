#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/av/test_clips.hpp"
#include "running_engine.hpp"
#include "support/wait_until.hpp"
#include "webserver/web_clients.hpp"

// Telemetry through the real engine binary: the "telemetry" reply, the
// periodic "telemetry_update" event, the outputs list and the network
// streams it names, and a loaded clip's status and metrics as the control
// protocol and the HTTP API both report them.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
using nlohmann::json;
using support::LineClient;
namespace fs = std::filesystem;

settings::OutputConfig saved_output(std::string id, settings::OutputType type, std::optional<std::string> name) {
    settings::OutputConfig config;
    config.id = std::move(id);
    config.output_type = type;
    config.friendly_name = std::move(name);
    config.device_id = "0";
    return config;
}

// One engine with a saved NDI output and a saved display output; the loop
// restores both once it renders steadily.
class TelemetryOverTcp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        settings::AppSettings document = small_composition(kTargetFps, 640, 360);
        document.outputs = {{"main",
                             {saved_output("ndi-1", settings::OutputType::Ndi, " Main "),
                              saved_output("wall", settings::OutputType::Display, "Wall")}}};
        engine_ = new HeadlessEngine(document);
        ASSERT_TRUE(await_connectable(engine_->control_port, 20s));
    }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
    }

    // The raw text of the reply to one command.
    static std::string reply_text(LineClient& client, const std::string& line) {
        EXPECT_TRUE(client.send(line + "\n"));
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until) {
            const auto text = client.read_line(5s);
            if (!text) break;
            if (!text->starts_with(R"({"event")")) return *text;
        }
        ADD_FAILURE() << "no reply to " << line;
        return {};
    }

    // The next "telemetry_update" as the engine wrote it.
    static std::optional<std::string> next_update_text(LineClient& client) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            const auto text = client.read_line(5s);
            if (!text) return std::nullopt;
            if (text->starts_with(R"({"event":"telemetry_update",)")) return text;
        }
        return std::nullopt;
    }

    static HeadlessEngine* engine_;
};

HeadlessEngine* TelemetryOverTcp::engine_ = nullptr;

TEST_F(TelemetryOverTcp, TheReplyStartsWithTheAdapterAndListsTheRestoredOutputs) {
    LineClient client(engine_->control_port);
    // Outputs come back after the first 60 rendered frames.
    json listed;
    ASSERT_TRUE(support::wait_until(
        [&] {
            listed = json::parse(reply_text(client, R"({"cmd":"outputs.list"})"), nullptr, false);
            return listed.is_object() && listed["outputs"].size() == 2;
        },
        20s, 50ms))
        << listed.dump();
    EXPECT_EQ(listed["outputs"][0]["id"], "ndi-1");
    EXPECT_EQ(listed["outputs"][0]["output_type"], "NDI");
    EXPECT_EQ(listed["outputs"][1]["id"], "wall");
    EXPECT_EQ(listed["outputs"][1]["output_type"], "Display");

    const std::string text = reply_text(client, R"({"cmd":"telemetry.subscribe","message_id":3})");
    EXPECT_TRUE(text.starts_with(R"({"adapter":)")) << text;
    EXPECT_EQ(text.find("[]"), std::string::npos) << text;
    EXPECT_EQ(text.find("{}"), std::string::npos) << text;
    const json reply = json::parse(text);
    EXPECT_EQ(reply["type"], "telemetry");
    EXPECT_EQ(reply["message_id"], 3);
    EXPECT_EQ(reply["capabilities"],
              json::parse(R"({"max_outputs":4,"max_layers":16,"max_resolution":16384,"tier":"desktop"})"));
    EXPECT_EQ(reply["composition_width"], 640);
    EXPECT_EQ(reply["composition_height"], 360);
    ASSERT_TRUE(reply.contains("system_info"));
    const json& system = reply["system_info"];
    // The loop has read the CPU many times by now.
    EXPECT_TRUE(system.contains("cpu_load_percent")) << system.dump();
    EXPECT_TRUE(system.contains("gpu_load_percent"));
    EXPECT_EQ(system["output_streams"],
              json::parse(R"j([{"id":"ndi-1","kind":"ndi_output","mbps":0.0,"name":"ndi-1 (Main)"}])j"));
}

TEST_F(TelemetryOverTcp, UpdatesComeInDeclarationOrderFromTheMetalBackend) {
    LineClient client(engine_->control_port);
    ASSERT_FALSE(reply_text(client, R"({"cmd":"engine.ping"})").empty());
    for (int update = 0; update < 3; ++update) {
        const auto text = next_update_text(client);
        ASSERT_TRUE(text.has_value()) << "update " << update;
        EXPECT_TRUE(text->starts_with(R"({"event":"telemetry_update","fps":)")) << *text;
        const auto backend = text->find(R"("backend":"Metal")");
        const auto target = text->find(R"("target_fps":)");
        const auto system = text->find(R"("system_info":{)");
        ASSERT_NE(backend, std::string::npos) << *text;
        EXPECT_LT(text->find(R"("dropped_frames":)"), backend);
        EXPECT_LT(backend, target);
        EXPECT_LT(target, system);
        EXPECT_EQ(text->find("[]"), std::string::npos) << *text;
        EXPECT_EQ(text->find("{}"), std::string::npos) << *text;
    }
}

json metrics_over_http(std::uint16_t port) {
    const std::string answer =
        web_test::http_exchange(port, "GET /api/telemetry/video_playback_metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Connection: close\r\n\r\n");
    const auto body = answer.find("\r\n\r\n");
    if (body == std::string::npos) return json();
    return json::parse(answer.substr(body + 4), nullptr, false).value("video_playback_metrics", json());
}

TEST_F(TelemetryOverTcp, ALoadedClipReportsItsSeekPointsAndTheSameMetricsAsTheHttpApi) {
    const fs::path media = settings::AppSettings::media_dir(engine_->home);
    fs::create_directories(media);
    const fs::path clip = media / "colours.mp4";
    fs::copy_file(test_clips::h264(), clip, fs::copy_options::overwrite_existing);
    LineClient client(engine_->control_port);
    EXPECT_EQ(send_command(client, {{"cmd", "video.load"}, {"video_id", "clip"}, {"path", clip.string()}}, 1)
                  .value("type", ""),
              "ok");
    const auto clip_status = [](const json& value) -> std::optional<json> {
        for (const json& status : value.value("video_status", json::array())) {
            if (status.value("video_id", "") == "clip") return status;
        }
        return std::nullopt;
    };
    std::optional<json> status;
    const auto await_status = [&](const std::function<bool(const json&)>& accept) {
        return support::wait_until(
            [&] {
                const auto text = next_update_text(client);
                if (!text) return false;
                status = clip_status(json::parse(*text));
                return status && accept(*status);
            },
            20s, 1ms);
    };
    // Opened, and without seek points yet.
    ASSERT_TRUE(await_status([](const json& clip) { return clip.value("duration", 0.0) > 0.0; }))
        << (status ? status->dump() : "no status for the clip");
    EXPECT_TRUE((*status)["seek_in"].is_null()) << status->dump();
    EXPECT_EQ(send_command(client, {{"cmd", "video.set_seek_in"}, {"video_id", "clip"}, {"time", 0.5}}, 2)
                  .value("type", ""),
              "ok");
    ASSERT_TRUE(await_status([](const json& clip) { return clip["seek_in"] == 0.5; }))
        << (status ? status->dump() : "no status for the clip");
    EXPECT_TRUE(status->contains("seek_out"));
    EXPECT_TRUE((*status)["seek_out"].is_null());
    EXPECT_GT(status->value("duration", 0.0), 1.9);

    const json reply = json::parse(reply_text(client, R"({"cmd":"telemetry.subscribe"})"));
    const auto replied = clip_status(reply);
    ASSERT_TRUE(replied.has_value()) << reply.dump();
    EXPECT_EQ(replied->value("seek_in", 0.0), 0.5);

    // The HTTP API serves the metrics of the last update: read between two
    // updates, it matches one of them (the second when one was published
    // while the request was served).
    bool matched = false;
    for (int attempt = 0; attempt < 5 && !matched; ++attempt) {
        const auto before = next_update_text(client);
        ASSERT_TRUE(before.has_value());
        const json served = metrics_over_http(engine_->web_port);
        const auto after = next_update_text(client);
        ASSERT_TRUE(after.has_value());
        ASSERT_TRUE(served.is_array()) << served.dump();
        const auto metrics_of = [](const std::string& text) {
            return json::parse(text).value("video_playback_metrics", json::array());
        };
        matched = served == metrics_of(*before) || served == metrics_of(*after);
    }
    EXPECT_TRUE(matched);
}

}  // namespace
