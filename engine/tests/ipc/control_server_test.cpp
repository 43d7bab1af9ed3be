#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_state/engine_state.hpp"
#include "support/process_probe.hpp"
#include "app/server_tasks.hpp"
#include "app/task_runtime.hpp"
#include "ipc/protocol/command.hpp"
#include "ipc/control_limits.hpp"
#include "support/line_client.hpp"
#include "support/wait_until.hpp"

// The control server with the engine's real listener, connections, event
// fan-out and relay, inside this process so a test can send engine events and
// stand in for the dispatcher where the real one does not execute a command
// yet.

namespace {

using namespace std::chrono_literals;
using engine::ServerTaskStatus;
using support::LineClient;

constexpr auto kDeadline = 10s;

std::shared_ptr<engine::EngineState> make_state() {
    return std::shared_ptr<engine::EngineState>(engine::EngineState::create_from_settings(
        settings::AppSettings{}, engine::Capabilities{},
        common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity), nullptr, nullptr,
        std::nullopt));
}

void make_master_of(engine::EngineState& state, std::string slave_address) {
    auto settings = state.persisted.settings.write();
    settings->redundancy.enabled = true;
    settings->redundancy.role = settings::RedundancyRole::Master;
    settings->redundancy.slave_engine_addr = std::move(slave_address);
    settings->redundancy.timeout_ms = 250;
}

std::string loopback(std::uint16_t port) {
    std::string address = "127.0.0.1:";
    address += std::to_string(port);
    return address;
}

// A dispatcher stand-in that records what it executed and refuses the ids
// listed, so success and failure of a relayable command can both be shown.
struct RecordingDispatch {
    std::mutex mutex;
    std::vector<std::string> executed;  // "name#id"
    std::vector<std::uint32_t> refused_ids;

    ipc::DispatchFunction function() {
        return [this](const ipc::IpcCommand& command, engine::EngineState&,
                      std::optional<std::uint32_t> id) -> ipc::IpcResponse {
            std::lock_guard lock(mutex);
            std::string entry(ipc::command_name(command));
            entry += '#';
            entry += std::to_string(id.value_or(0));
            executed.push_back(entry);
            if (ipc::command_name(command) == "engine.ping") {
                return ipc::PongResponse{};
            }
            for (const auto refused : refused_ids) {
                if (id == refused) {
                    return ipc::ErrorResponse{"refused", id};
                }
            }
            return ipc::OkResponse{"done", id};
        };
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return executed;
    }
    bool await_entry(const std::string& entry, std::chrono::milliseconds deadline = kDeadline) {
        return support::wait_until(
            [&] {
                const auto seen = snapshot();
                return std::find(seen.begin(), seen.end(), entry) != seen.end();
            },
            deadline, 5ms);
    }
};

class ControlServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime.start().has_value()); }

    struct Started {
        std::shared_ptr<engine::EngineState> state;
        std::shared_ptr<ServerTaskStatus> status;
        std::uint16_t port = 0;
    };

    Started start_server(ipc::DispatchFunction dispatch = {}, ipc::ControlLimits limits = {}) {
        Started started;
        started.state = make_state();
        started.status =
            engine::spawn_control_server_task(runtime, "127.0.0.1:0", started.state, std::move(dispatch), limits);
        EXPECT_EQ(started.status->wait_until_settled(kDeadline), ServerTaskStatus::Phase::listening);
        started.port = started.status->bound_port().value_or(0);
        return started;
    }

    // A ping answered proves the connection's handler runs and has
    // subscribed to events.
    static void ping(LineClient& client) {
        ASSERT_TRUE(client.send("{\"cmd\":\"engine.ping\"}\n"));
        ASSERT_EQ(client.read_line(), R"({"type":"pong","version":"0.1.0"})");
    }

    // An event whose id carries its sequence number and some bulk.
    static ipc::IpcEvent numbered_event(int number, const std::string& padding) {
        return ipc::IpcEvent{ipc::GridDeletedEvent{std::to_string(number) + ":" + padding}};
    }

    LogCapture log;
    engine::TaskRuntime runtime{4, "ipc-test"};
};

TEST_F(ControlServer, EveryEventReachesEveryClient) {
    auto server = start_server();
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int index = 0; index < 3; ++index) {
        clients.push_back(std::make_unique<LineClient>(server.port));
        ping(*clients.back());
    }
    server.state->status.event_tx.send(ipc::IpcEvent{ipc::PresetsChangedEvent{}});
    server.state->status.event_tx.send(ipc::IpcEvent{ipc::GridDeletedEvent{"g1"}});
    for (auto& client : clients) {
        EXPECT_EQ(client->read_line(), R"({"event":"presets_changed"})");
        EXPECT_EQ(client->read_line(), R"({"event":"grid_deleted","grid_id":"g1"})");
    }
}

// Each command's event is sent while its connection is busy with the
// command: the wake-up it leaves must still bring the event out, with no
// later traffic to carry it.
TEST_F(ControlServer, AnEventSentWhileACommandRunsReachesItsClientWithoutFurtherTraffic) {
    auto server = start_server([](const ipc::IpcCommand& command, engine::EngineState& engine_state,
                                        std::optional<std::uint32_t> id) -> ipc::IpcResponse {
        if (ipc::command_name(command) == "engine.ping") {
            return ipc::PongResponse{};
        }
        engine_state.status.event_tx.send(ipc::IpcEvent{ipc::GridDeletedEvent{std::to_string(id.value_or(0))}});
        return ipc::OkResponse{"done", id};
    });
    LineClient client(server.port);
    ping(client);
    for (int round = 1; round <= 300; ++round) {
        const std::string id = std::to_string(round);
        ASSERT_TRUE(client.send(R"({"cmd":"scene.reset","message_id":)" + id + "}\n"));
        std::vector<std::string> lines;
        for (int index = 0; index < 2; ++index) {
            auto line = client.read_line(2s);
            ASSERT_TRUE(line.has_value()) << "round " << round << " after " << lines.size() << " lines";
            lines.push_back(*line);
        }
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines[0], R"({"event":"grid_deleted","grid_id":")" + id + "\"}");
        EXPECT_NE(lines[1].find(R"("message_id":)" + id), std::string::npos) << lines[1];
    }
}

// An event's wake-up ends a connection's read of its socket; a command that
// arrives in the same instant must be read once, not lost with the ended
// read. Clients send one command at a time under a steady stream of events,
// and each command is answered; the events each client gets stay in order.
TEST_F(ControlServer, CommandsArrivingAmidEventsAreAllAnswered) {
    auto server = start_server();
    constexpr int kClients = 4;
    constexpr int kCommandsPerClient = 400;
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int index = 0; index < kClients; ++index) {
        clients.push_back(std::make_unique<LineClient>(server.port));
        ping(*clients.back());
    }
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        for (int number = 0; sending.load(); ++number) {
            server.state->status.event_tx.send(numbered_event(number, "e"));
            std::this_thread::sleep_for(50us);
        }
    });
    std::vector<std::thread> senders;
    std::vector<std::string> failures(kClients);
    for (int index = 0; index < kClients; ++index) {
        senders.emplace_back([&, index] {
            LineClient& client = *clients[static_cast<std::size_t>(index)];
            int last_event = -1;
            for (int command = 1; command <= kCommandsPerClient; ++command) {
                const std::string id = std::to_string(command);
                if (!client.send(R"({"cmd":"engine.ping","message_id":)" + id + "}\n")) {
                    failures[static_cast<std::size_t>(index)] = "send failed at " + id;
                    return;
                }
                // Events keep coming, so a lost command shows as no reply
                // by a deadline rather than as a silent socket.
                const auto give_up = std::chrono::steady_clock::now() + kDeadline;
                for (;;) {
                    const auto line = client.read_line(2s);
                    if (!line || std::chrono::steady_clock::now() > give_up) {
                        failures[static_cast<std::size_t>(index)] = "no reply to command " + id;
                        return;
                    }
                    const auto value = nlohmann::json::parse(*line);
                    if (value.contains("event")) {
                        const std::string grid = value.at("grid_id").get<std::string>();
                        const int number = std::stoi(grid.substr(0, grid.find(':')));
                        if (number <= last_event) {
                            failures[static_cast<std::size_t>(index)] = "event " + grid + " out of order";
                            return;
                        }
                        last_event = number;
                        continue;
                    }
                    if (value.value("message_id", 0u) != static_cast<unsigned>(command)) {
                        failures[static_cast<std::size_t>(index)] = "reply out of turn: " + *line;
                        return;
                    }
                    break;
                }
            }
        });
    }
    for (auto& thread : senders) thread.join();
    sending.store(false);
    sender.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

TEST_F(ControlServer, AClientThatStopsReadingLosesEventsButOthersGetThemAll) {
    auto server = start_server();
    LineClient stalled(server.port);
    ping(stalled);
    LineClient reader(server.port);
    ping(reader);
    const std::string padding(8192, 'p');
    constexpr int kEvents = 3000;  // ~24 MB: far beyond what the stalled socket buffers hold
    std::thread sender([&] {
        for (int index = 0; index < kEvents; ++index) {
            server.state->status.event_tx.send(numbered_event(index, padding));
            // Paces the sender so the reading client keeps up; the stalled
            // one cannot, whatever the pace.
            if (index % 64 == 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
    });
    int last_seen = -1;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (last_seen < kEvents - 1 && std::chrono::steady_clock::now() < until) {
        const auto line = reader.read_line(5s);
        if (!line) {
            break;
        }
        last_seen = std::stoi(nlohmann::json::parse(*line).at("grid_id").get<std::string>());
    }
    sender.join();
    EXPECT_EQ(last_seen, kEvents - 1);
    // The stalled client's handler is still there and answers once it reads.
    std::optional<std::string> line;
    int stalled_lines = 0;
    while ((line = stalled.read_line(500ms))) {
        ++stalled_lines;
    }
    EXPECT_LT(stalled_lines, kEvents);
    ping(stalled);
}

// Frames come faster than the interval; the client gets the "preview" line
// built from them, and never more than one per 33 ms.
TEST_F(ControlServer, PreviewFramesBecomeThrottledPreviewLines) {
    auto server = start_server();
    // Before the connection exists, so its subscription comes later.
    const auto started = std::chrono::steady_clock::now();
    LineClient client(server.port);
    ping(client);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop.load()) {
            server.state->previews.preview_tx.send(engine::PreviewFrame{"", 960, 540, true});
            std::this_thread::sleep_for(2ms);
        }
    });
    std::vector<std::string> lines;
    while (lines.size() < 3) {
        auto line = client.read_line(5s);
        if (!line) break;
        lines.push_back(*line);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    stop.store(true);
    sender.join();
    ASSERT_EQ(lines.size(), 3U);
    for (const auto& line : lines)
        EXPECT_EQ(line, R"({"event":"preview","width":960,"height":540,"format":"bgra","shared_memory":true})");
    // Three lines need three intervals after the connection subscribed.
    EXPECT_GE(elapsed, 3 * 33ms);
}

// ---- connection limits -----------------------------------------------------------

struct LimitCase {
    const char* name;
    ipc::ControlLimits limits;
    std::string refusal;
};

void PrintTo(const LimitCase& test_case, std::ostream* out) { *out << test_case.name; }

class ControlLimits : public ControlServer, public ::testing::WithParamInterface<LimitCase> {};

// Two clients fit, a third does not: it is told why and closed, the two are
// still served, and a place given back is a place for the next client.
TEST_P(ControlLimits, TheClientBeyondThemIsToldWhyAndClosed) {
    auto server = start_server({}, GetParam().limits);
    LineClient first(server.port);
    ping(first);
    auto second = std::make_unique<LineClient>(server.port);
    ping(*second);
    auto third = std::make_unique<LineClient>(server.port);
    EXPECT_EQ(third->read_line(), GetParam().refusal);
    EXPECT_TRUE(third->closed_by_peer());
    ping(first);
    ping(*second);
    third.reset();
    second.reset();
    ASSERT_TRUE(server.status->wait_for_open_connections(1, kDeadline));
    LineClient fourth(server.port);
    ping(fourth);
}

ipc::ControlLimits limits_of(std::size_t in_all, std::size_t per_peer) {
    ipc::ControlLimits limits;
    limits.max_connections = in_all;
    limits.max_connections_per_peer = per_peer;
    return limits;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ControlLimits,
    ::testing::Values(
        LimitCase{"connections_in_all", limits_of(2, 64),
                  R"({"message":"Failed to accept the control connection: 2 connections are open, the most this engine serves","type":"error"})"},
        LimitCase{"connections_per_host", limits_of(512, 2),
                  R"({"message":"Failed to accept the control connection: 2 connections from 127.0.0.1 are open, the most one host may hold","type":"error"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- relay ---------------------------------------------------------------------

struct RelayCase {
    const char* name;
    std::string line;
    bool relayed;
};

void PrintTo(const RelayCase& test_case, std::ostream* out) { *out << test_case.name; }

class ControlRelay : public ControlServer, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(ControlRelay, ReachesTheSlaveOnlyWhenRelayableAndSucceeded) {
    RecordingDispatch slave_dispatch;
    auto slave = start_server(slave_dispatch.function());
    RecordingDispatch master_dispatch;
    master_dispatch.refused_ids = {13};
    auto master = start_server(master_dispatch.function());
    make_master_of(*master.state, loopback(slave.port));
    // The slave is itself a master pointing back: only the relay mark keeps
    // a forwarded command from coming back.
    make_master_of(*slave.state, loopback(master.port));

    LineClient client(master.port);
    ASSERT_TRUE(client.send(GetParam().line + "\n"));
    ASSERT_TRUE(client.read_line().has_value());
    // A relayable command after it, as a marker: the one queue to the slave
    // delivers in order, so once the marker arrived the case's command has
    // arrived too, or never will.
    ASSERT_TRUE(client.send(R"({"cmd":"switcher.take","screen_id":"main","message_id":99})"
                            "\n"));
    ASSERT_EQ(client.read_line(), R"({"message":"done","message_id":99,"type":"ok"})");
    ASSERT_TRUE(slave_dispatch.await_entry("switcher.take#99"));

    const auto on_slave = slave_dispatch.snapshot();
    std::vector<std::string> expected_on_slave;
    if (GetParam().relayed) {
        expected_on_slave.push_back(master_dispatch.snapshot().front());
    }
    expected_on_slave.push_back("switcher.take#99");
    EXPECT_EQ(on_slave, expected_on_slave);
    // Nothing came back to the master.
    EXPECT_EQ(master_dispatch.snapshot().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ControlRelay,
    ::testing::Values(
        RelayCase{"take_that_succeeds", R"({"cmd":"switcher.take","screen_id":"main","message_id":1})", true},
        RelayCase{"take_that_fails", R"({"cmd":"switcher.take","screen_id":"main","message_id":13})", false},
        RelayCase{"master_only_volume", R"({"cmd":"video.set_volume","video_id":"v1","volume":0.5,"message_id":2})",
                  false},
        RelayCase{"ping", R"({"cmd":"engine.ping","message_id":3})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlServer, RelayedCommandsArriveInTheOrderTheMasterExecutedThem) {
    RecordingDispatch slave_dispatch;
    auto slave = start_server(slave_dispatch.function());
    RecordingDispatch master_dispatch;
    auto master = start_server(master_dispatch.function());
    make_master_of(*master.state, loopback(slave.port));

    LineClient client(master.port);
    std::string burst;
    std::vector<std::string> expected;
    for (int id = 1; id <= 40; ++id) {
        burst += R"({"cmd":"switcher.take","screen_id":"main","message_id":)";
        burst += std::to_string(id);
        burst += "}\n";
        expected.push_back("switcher.take#" + std::to_string(id));
    }
    ASSERT_TRUE(client.send(burst));
    ASSERT_TRUE(slave_dispatch.await_entry("switcher.take#40")) << ::testing::PrintToString(master_dispatch.snapshot())
                                                                << log.text();
    EXPECT_EQ(slave_dispatch.snapshot(), expected);
}

TEST_F(ControlServer, WithTheSlaveDownTheMasterLogsTheFailureAndCarriesOn) {
    RecordingDispatch master_dispatch;
    auto master = start_server(master_dispatch.function());
    // Port 1 (tcpmux) is privileged and unused on test hosts: nothing listens.
    make_master_of(*master.state, "127.0.0.1:1");

    LineClient client(master.port);
    ASSERT_TRUE(client.send(R"({"cmd":"switcher.take","screen_id":"main","message_id":5})"
                            "\n"));
    EXPECT_EQ(client.read_line(), R"({"message":"done","message_id":5,"type":"ok"})");
    const std::string expected = "[Redundancy] Relay failed: Connect error to 127.0.0.1:1: Connection refused";
    support::wait_until([&] { return log.text().find(expected) != std::string::npos; }, kDeadline, 10ms);
    EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
    ping(client);
}

TEST_F(ControlServer, ASlaveAddressThatIsThisEnginesOwnListenerIsRefused) {
    RecordingDispatch master_dispatch;
    auto master = start_server(master_dispatch.function());
    make_master_of(*master.state, loopback(master.port));

    LineClient client(master.port);
    ASSERT_TRUE(client.send(R"({"cmd":"switcher.take","screen_id":"main","message_id":5})"
                            "\n"));
    EXPECT_EQ(client.read_line(), R"({"message":"done","message_id":5,"type":"ok"})");
    const std::string expected = "[Redundancy] Relay refused: slave address " + loopback(master.port) +
                                 " is this engine's own control listener";
    support::wait_until([&] { return log.text().find(expected) != std::string::npos; }, kDeadline, 10ms);
    EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
    ping(client);
    EXPECT_EQ(master_dispatch.snapshot(), std::vector<std::string>({"switcher.take#5", "engine.ping#0"}));
}

}  // namespace
