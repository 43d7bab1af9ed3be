#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <memory>
#include <string>

#include "engine_process.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"
#include "support/wait_until.hpp"

// A redundant pair as it runs at a show: two real engine binaries on
// loopback, the master's settings naming the slave's control port.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::LineClient;

constexpr std::string_view kPong = R"({"type":"pong","version":"0.1.0"})";

// One engine with its own home, settings document and ports.
struct Engine {
    TempDir dir;
    std::uint16_t control_port = free_loopback_port();
    std::unique_ptr<EngineProcess> process;

    explicit Engine(const settings::AppSettings& saved) {
        const fs::path home = dir.path() / "home";
        std::ostringstream quiet;
        EXPECT_TRUE(saved.save(home, settings::SettingsLog{quiet, quiet}).has_value()) << quiet.str();
        process = std::make_unique<EngineProcess>(
            dir.path(), std::vector<std::string>{"--socket=127.0.0.1:" + std::to_string(control_port)},
            std::map<std::string, std::optional<std::string>>{
                {"HOME", home.string()},
                {"OV_WEB_HOST", "127.0.0.1"},
                {"OV_WEB_PORT", std::to_string(free_loopback_port())}});
    }

    // Both streams: where a line goes is the logger's choice, not the test's.
    std::string output() const { return process->out() + process->err(); }

    bool await_output(std::string_view text, std::chrono::milliseconds deadline = 20s) const {
        return support::wait_until([&] { return output().find(text) != std::string::npos; }, deadline, 10ms);
    }
};

settings::AppSettings master_settings(std::uint16_t slave_port) {
    settings::AppSettings master;
    master.redundancy.enabled = true;
    master.redundancy.role = settings::RedundancyRole::Master;
    master.redundancy.slave_engine_addr = "127.0.0.1:" + std::to_string(slave_port);
    master.redundancy.timeout_ms = 250;
    return master;
}

settings::AppSettings slave_settings() {
    settings::AppSettings slave;
    slave.switcher_screens = {"main", "stage"};
    return slave;
}

std::string ask(LineClient& client, const std::string& line) {
    EXPECT_TRUE(client.send(line + "\n"));
    return client.read_reply(20s).value_or("(no reply)");
}

// A client whose event subscription is in place: it has been answered.
std::unique_ptr<LineClient> watcher(std::uint16_t port) {
    auto client = std::make_unique<LineClient>(port);
    EXPECT_EQ(ask(*client, R"({"cmd":"engine.ping"})"), kPong);
    return client;
}

// Reads events until the one wanted; false when the connection ends or
// goes quiet first. Every event passed over is collected.
bool await_event(LineClient& client, const std::string& wanted, std::vector<std::string>& seen) {
    for (;;) {
        auto line = client.read_line(20s);
        if (!line) {
            return false;
        }
        if (*line == wanted) {
            return true;
        }
        seen.push_back(*line);
    }
}

// The slave has a screen the master lacks, so a command that the master
// refuses would succeed on the slave if it were forwarded.
class RedundantPair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(await_connectable(slave.control_port));
        ASSERT_TRUE(await_connectable(master.control_port));
    }

    Engine slave{slave_settings()};
    Engine master{master_settings(slave.control_port)};
};

constexpr std::string_view kCutEvent = R"({"event":"bus_layers_changed","screen_id":"main","bus":"pgm"})";
constexpr std::string_view kSlaveTake = "[Switcher] TAKE - Bus fade active (0.50s)";

TEST_F(RedundantPair, ATakeOnTheMasterReachesTheSlaveOnce) {
    auto on_slave = watcher(slave.control_port);
    LineClient operator_client(master.control_port);
    EXPECT_EQ(ask(operator_client, R"({"cmd":"switcher.take","screen_id":"main","duration":0.5,"message_id":1})"),
              R"({"message":"TAKE on screen 'main'","message_id":1,"type":"ok"})");
    // A cut behind it: forwards reach the slave in order, and the slave
    // announces the cut, so once it is seen every forward of the take has
    // arrived.
    EXPECT_EQ(ask(operator_client, R"({"cmd":"switcher.cut","screen_id":"main","swap":false,"message_id":2})"),
              R"({"message":"CUT on screen 'main'","message_id":2,"type":"ok"})");
    std::vector<std::string> passed;
    ASSERT_TRUE(await_event(*on_slave, std::string(kCutEvent), passed));
    // The slave's frame loop applies its queue in order: the cut's line
    // comes after every take queued before it.
    ASSERT_TRUE(slave.await_output("[Switcher] CUT - "));
    EXPECT_EQ(count_occurrences(slave.output(), kSlaveTake), 1u) << slave.output();
    ASSERT_TRUE(master.await_output("[Switcher] CUT - "));
    EXPECT_EQ(count_occurrences(master.output(), kSlaveTake), 1u) << master.output();
    EXPECT_EQ(master.output().find("[Redundancy]"), std::string::npos) << master.output();
}

TEST_F(RedundantPair, ACommandTheMasterRefusesIsNotForwarded) {
    auto on_slave = watcher(slave.control_port);
    LineClient operator_client(master.control_port);
    EXPECT_EQ(ask(operator_client,
                  R"({"cmd":"layer.add","screen_id":"stage","bus":"pvw","source":{"type":"solid","color":[1,0,0,1]},"message_id":1})"),
              R"({"message":"Screen 'stage' not found","message_id":1,"type":"error"})");
    EXPECT_EQ(ask(operator_client, R"({"cmd":"switcher.cut","screen_id":"main","swap":false,"message_id":2})"),
              R"({"message":"CUT on screen 'main'","message_id":2,"type":"ok"})");
    std::vector<std::string> passed;
    ASSERT_TRUE(await_event(*on_slave, std::string(kCutEvent), passed));
    for (const std::string& event : passed) {
        EXPECT_EQ(event.find("\"stage\""), std::string::npos) << event;
    }
    // The slave's stage is as it was: its first layer is still to be named L1.
    LineClient direct(slave.control_port);
    EXPECT_EQ(ask(direct,
                  R"({"cmd":"layer.add","screen_id":"stage","bus":"pvw","source":{"type":"solid","color":[1,0,0,1]}})"),
              R"({"bus":"pvw","layer_id":"L1","screen_id":"stage","type":"layer_added"})");
}

TEST(Redundancy, WithTheSlaveDownTheMasterLogsTheFailedForwardAndRunsOn) {
    const std::uint16_t nobody = free_loopback_port();
    Engine master(master_settings(nobody));
    ASSERT_TRUE(await_connectable(master.control_port));
    LineClient operator_client(master.control_port);
    EXPECT_EQ(ask(operator_client, R"({"cmd":"switcher.take","screen_id":"main","message_id":1})"),
              R"({"message":"TAKE on screen 'main'","message_id":1,"type":"ok"})");
    EXPECT_TRUE(master.await_output("[Redundancy] Relay failed: Connect error to 127.0.0.1:" + std::to_string(nobody) +
                                    ": Connection refused"))
        << master.output();
    EXPECT_EQ(ask(operator_client, R"({"cmd":"engine.ping","message_id":2})"),
              R"({"message_id":2,"type":"pong","version":"0.1.0"})");
    EXPECT_TRUE(master.process->running());
}

}  // namespace
