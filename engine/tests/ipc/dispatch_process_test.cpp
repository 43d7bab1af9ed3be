#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bringup/engine_process.hpp"
#include "platform/av/test_clips.hpp"
#include "support/line_client.hpp"
#include "support/wait_until.hpp"

// The switcher driven end to end: the real engine binary, one client that
// commands and one that watches the events.

namespace {

using namespace bringup;
using support::LineClient;

class SwitcherOverTcp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        std::filesystem::create_directories(dir_->path() / "home");
        port_ = free_loopback_port();
        std::string socket = "--socket=127.0.0.1:";
        socket += std::to_string(port_);
        engine_ = new EngineProcess(dir_->path(), {socket},
                                    {{"HOME", (dir_->path() / "home").string()},
                                     {"OV_WEB_HOST", "127.0.0.1"},
                                     {"OV_WEB_PORT", std::to_string(free_loopback_port())}});
        ASSERT_TRUE(await_connectable(port_));
    }
    static void TearDownTestSuite() {
        delete engine_;
        delete dir_;
    }

    // A client whose event subscription is surely in place: its connection
    // has answered a command.
    static std::unique_ptr<LineClient> connect() {
        auto client = std::make_unique<LineClient>(port_);
        EXPECT_TRUE(client->send("{\"cmd\":\"engine.ping\"}\n"));
        EXPECT_TRUE(client->read_line().has_value());
        return client;
    }

    static nlohmann::json ask(LineClient& client, const std::string& line) {
        EXPECT_TRUE(client.send(line + "\n"));
        const auto reply = client.read_line();
        return reply ? nlohmann::json::parse(*reply, nullptr, false) : nlohmann::json();
    }

    // The reply to a command, passing over the events the connection gets
    // meanwhile (its own layer changes among them).
    static nlohmann::json reply_to(LineClient& client, const std::string& line) {
        EXPECT_TRUE(client.send(line + "\n"));
        for (auto text = client.read_line(); text; text = client.read_line()) {
            nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
            if (value.contains("type")) {
                return value;
            }
        }
        return {};
    }

    static TempDir* dir_;
    static EngineProcess* engine_;
    static std::uint16_t port_;
};

TempDir* SwitcherOverTcp::dir_ = nullptr;
EngineProcess* SwitcherOverTcp::engine_ = nullptr;
std::uint16_t SwitcherOverTcp::port_ = 0;

TEST_F(SwitcherOverTcp, LayerAddIsAnsweredAndAnnouncedToOtherClients) {
    auto watcher = connect();
    auto commander = connect();
    EXPECT_EQ(ask(*commander,
                  R"({"cmd":"layer.add","screen_id":"main","bus":"pvw","source":{"type":"solid","color":[0,0,1,1]},"message_id":21})"),
              nlohmann::json::parse(
                  R"({"type":"layer_added","screen_id":"main","bus":"pvw","layer_id":"L1","message_id":21})"));
    const auto event = watcher->read_line();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(nlohmann::json::parse(*event),
              nlohmann::json::parse(R"({"event":"bus_layers_changed","screen_id":"main","bus":"pvw"})"));
}

TEST_F(SwitcherOverTcp, TakeIsQueuedAndRefusedOnTheMultiviewer) {
    auto commander = connect();
    EXPECT_EQ(ask(*commander, R"({"cmd":"switcher.take","screen_id":"main","duration":0.5,"message_id":2})"),
              nlohmann::json::parse(R"({"type":"ok","message":"TAKE on screen 'main'","message_id":2})"));
    EXPECT_EQ(ask(*commander, R"({"cmd":"switcher.take","screen_id":"MULTIVIEWER"})"),
              nlohmann::json::parse(
                  R"({"type":"error","message":"TAKE is disabled for multiviewer screen 'MULTIVIEWER'"})"));
    EXPECT_EQ(ask(*commander, R"({"cmd":"layer.set","layer_id":16})"),
              nlohmann::json::parse(R"({"type":"error","message":"Layer ID must be 0-15"})"));
    EXPECT_TRUE(engine_->running());
}

// A clip that a shader input still names outlives the layer that showed it;
// a clip nothing names goes. Both removals queue in order, so once the
// second clip has left the engine the first one's fate is known.
TEST_F(SwitcherOverTcp, RemovedLayersClipStaysLoadedWhileAShaderInputNamesIt) {
    const std::filesystem::path clips = dir_->path() / "home" / "Documents" / "ORVANE" / "media" / "clips";
    std::filesystem::create_directories(clips);
    ASSERT_TRUE(test_clips::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10",
                                 "-t", "1", "-pix_fmt", "yuv420p", "-c:v", "libx264", (clips / "kept.mp4").string()}));
    std::filesystem::copy_file(clips / "kept.mp4", clips / "dropped.mp4");
    auto commander = connect();
    const auto info_type = [&](const std::string& id) {
        return reply_to(*commander, R"({"cmd":"video.get_info","video_id":")" + id + R"("})").value("type", std::string());
    };
    std::map<std::string, std::string> layer_of;
    for (const std::string id : {"clips/kept.mp4", "clips/dropped.mp4"}) {
        ASSERT_EQ(reply_to(*commander, R"({"cmd":"video.load","video_id":")" + id + R"(","path":")" + id + R"("})")["type"],
                  "ok");
        ASSERT_TRUE(support::wait_until([&] { return info_type(id) == "video_info"; }, std::chrono::seconds(30),
                                        std::chrono::milliseconds(20)))
            << id;
        const nlohmann::json added = ask(
            *commander,
            R"({"cmd":"layer.add","screen_id":"main","bus":"pgm","source":{"type":"video","video_id":")" + id + R"("}})");
        ASSERT_EQ(added["type"], "layer_added");
        layer_of[id] = added["layer_id"];
    }
    ASSERT_EQ(reply_to(*commander,
                  R"({"cmd":"layer.add","screen_id":"main","bus":"pvw","source":{"type":"shader","shader_id":"fx.fs","inputs":{"clip":" clips/kept.mp4"}}})")["type"],
              "layer_added");

    for (const std::string id : {"clips/kept.mp4", "clips/dropped.mp4"}) {
        EXPECT_EQ(reply_to(*commander, R"({"cmd":"layer.remove","screen_id":"main","bus":"pgm","layer_id":")" +
                                      layer_of[id] + R"("})")["type"],
                  "ok");
    }

    ASSERT_TRUE(support::wait_until([&] { return info_type("clips/dropped.mp4") == "video_not_found"; },
                                    std::chrono::seconds(30), std::chrono::milliseconds(20)));
    EXPECT_EQ(info_type("clips/kept.mp4"), "video_info");
}

}  // namespace
