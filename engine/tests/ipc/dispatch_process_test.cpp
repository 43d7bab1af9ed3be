#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bringup/engine_process.hpp"
#include "support/line_client.hpp"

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

}  // namespace
