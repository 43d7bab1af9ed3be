// A master relays what its browsers send on "/ws" exactly as it relays its
// TCP clients' commands: through the control listener's one queue per slave.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/server_tasks.hpp"
#include "app/task_runtime.hpp"
#include "ipc/protocol/command.hpp"
#include "support/wait_until.hpp"
#include "web_clients.hpp"
#include "web_fixture.hpp"

namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 10s;

// Records what the slave executed, as "name#id".
struct SlaveRecord {
    std::mutex mutex;
    std::vector<std::string> executed;

    ipc::DispatchFunction function() {
        return [this](const ipc::IpcCommand& command, engine::EngineState&,
                      std::optional<std::uint32_t> id) -> ipc::IpcResponse {
            std::lock_guard lock(mutex);
            std::string entry(ipc::command_name(command));
            entry += '#';
            entry += std::to_string(id.value_or(0));
            executed.push_back(entry);
            return ipc::OkResponse{"done", id};
        };
    }
    std::vector<std::string> wait_for(std::size_t count) {
        support::wait_until(
            [&] {
                std::lock_guard lock(mutex);
                return executed.size() >= count;
            },
            kDeadline, 5ms);
        std::lock_guard lock(mutex);
        return executed;
    }
};

engine::WebSwitches loopback_web_switches() {
    engine::WebSwitches switches;
    switches.bind_address = "127.0.0.1:0";
    return switches;
}

TEST(WebSocketRelay, ASucceededTakeFromTheBrowserReachesTheSlaveOnce) {
    engine::TaskRuntime runtime{2, "test-relay"};
    ASSERT_TRUE(runtime.start().has_value());

    SlaveRecord slave_record;
    auto slave_state = web_test::make_state();
    auto slave = engine::spawn_control_server_task(runtime, "127.0.0.1:0", slave_state, slave_record.function());
    ASSERT_EQ(slave->wait_until_settled(kDeadline), engine::ServerTaskStatus::Phase::listening);

    auto master_state = web_test::make_state();
    {
        auto settings = master_state->persisted.settings.write();
        settings->redundancy.enabled = true;
        settings->redundancy.role = settings::RedundancyRole::Master;
        settings->redundancy.slave_engine_addr = "127.0.0.1:" + std::to_string(*slave->bound_port());
        settings->redundancy.timeout_ms = 250;
    }
    // The master's own dispatcher: "switcher.take" on a screen that exists.
    auto control = engine::spawn_control_server_task(runtime, "127.0.0.1:0", master_state);
    auto web = engine::spawn_web_server_task(runtime, loopback_web_switches(), master_state, {}, control);
    ASSERT_EQ(control->wait_until_settled(kDeadline), engine::ServerTaskStatus::Phase::listening);
    ASSERT_EQ(web->wait_until_settled(kDeadline), engine::ServerTaskStatus::Phase::listening);

    web_test::WsClient browser;
    ASSERT_TRUE(browser.connect(*web->bound_port(), "/ws"));
    // One the master refuses (a multiviewer screen), then one that succeeds.
    ASSERT_TRUE(browser.send_text(R"({"cmd":"switcher.take","screen_id":"MULTIVIEWER","message_id":1})"));
    ASSERT_TRUE(browser.send_text(R"({"cmd":"switcher.take","screen_id":"main","message_id":2})"));
    EXPECT_EQ(slave_record.wait_for(1), std::vector<std::string>{"switcher.take#2"});
    // The queue delivers in order: a second relayed command arriving alone
    // shows the failed one never went.
    ASSERT_TRUE(browser.send_text(R"({"cmd":"switcher.cut","screen_id":"main","message_id":3})"));
    EXPECT_EQ(slave_record.wait_for(2), (std::vector<std::string>{"switcher.take#2", "switcher.cut#3"}));
}

}  // namespace
