#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine_process.hpp"
#include "support/line_client.hpp"

// The control protocol as a control program sees it: the real engine binary,
// a plain TCP client, exact reply lines.

namespace {

using namespace bringup;
namespace fs = std::filesystem;
using support::LineClient;

constexpr std::string_view kPong = R"({"type":"pong","version":"0.1.0"})";

struct RunningEngine {
    TempDir dir;
    fs::path home = dir.path() / "home";
    std::uint16_t control_port = free_loopback_port();
    std::uint16_t web_port = free_loopback_port();
    std::unique_ptr<EngineProcess> process;

    explicit RunningEngine(std::string host = "127.0.0.1") {
        fs::create_directories(home);
        std::string socket = "--socket=";
        socket += host;
        socket += ':';
        socket += std::to_string(control_port);
        process = std::make_unique<EngineProcess>(
            dir.path(), std::vector<std::string>{socket},
            std::map<std::string, std::optional<std::string>>{{"HOME", home.string()},
                                                              {"OV_WEB_HOST", "127.0.0.1"},
                                                              {"OV_WEB_PORT", std::to_string(web_port)}});
    }
};

class ControlProtocol : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_ = new RunningEngine();
        ASSERT_TRUE(await_connectable(engine_->control_port));
    }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
    }
    static std::uint16_t port() { return engine_->control_port; }

    // A fresh client's ping is answered: the engine still serves.
    static void expect_still_serving() {
        LineClient probe(port());
        ASSERT_TRUE(probe.connected());
        ASSERT_TRUE(probe.send("{\"cmd\":\"engine.ping\"}\n"));
        EXPECT_EQ(probe.read_reply(), std::string(kPong));
        EXPECT_TRUE(engine_->process->running());
    }

    static RunningEngine* engine_;
};

RunningEngine* ControlProtocol::engine_ = nullptr;

struct ReplyCase {
    const char* name;
    std::string line;
    std::string expected;
};

void PrintTo(const ReplyCase& test_case, std::ostream* out) { *out << test_case.name; }

class ControlReplies : public ControlProtocol, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ControlReplies, AnswersTheLineWithExactlyThisReply) {
    LineClient client(port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(GetParam().line));
    EXPECT_EQ(client.read_reply(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ping, ControlReplies,
    ::testing::Values(
        ReplyCase{"id_echoed", "{\"cmd\":\"engine.ping\",\"message_id\":3}\n",
                  R"({"message_id":3,"type":"pong","version":"0.1.0"})"},
        ReplyCase{"id_low_32_bits", "{\"cmd\":\"engine.ping\",\"message_id\":4294967303}\n",
                  R"({"message_id":7,"type":"pong","version":"0.1.0"})"},
        ReplyCase{"id_as_string_dropped", "{\"cmd\":\"engine.ping\",\"message_id\":\"7\"}\n", std::string(kPong)},
        ReplyCase{"id_with_fraction_dropped", "{\"cmd\":\"engine.ping\",\"message_id\":7.0}\n", std::string(kPong)},
        ReplyCase{"negative_id_dropped", "{\"cmd\":\"engine.ping\",\"message_id\":-1}\n", std::string(kPong)},
        ReplyCase{"blanks_and_carriage_return", " \t{\"cmd\":\"engine.ping\",\"message_id\":1}\t\r\n",
                  R"({"message_id":1,"type":"pong","version":"0.1.0"})"},
        ReplyCase{"last_line_without_line_feed_then_more", "{\"cmd\":\"engine.ping\",\"message_id\":2}\n",
                  R"({"message_id":2,"type":"pong","version":"0.1.0"})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InvalidLineCase {
    const char* name;
    std::string line;
    const char* expected_id_member;  // "" when the reply must carry none
};

void PrintTo(const InvalidLineCase& test_case, std::ostream* out) { *out << test_case.name; }

class ControlInvalidLines : public ControlProtocol, public ::testing::WithParamInterface<InvalidLineCase> {};

TEST_P(ControlInvalidLines, DrawOneErrorAndTheConnectionGoesOn) {
    LineClient client(port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(GetParam().line));
    const auto reply = client.read_reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->starts_with(R"({"message":"Invalid command: )")) << *reply;
    std::string tail = "\",";
    tail += GetParam().expected_id_member;
    tail += "\"type\":\"error\"}";
    if (std::string_view(GetParam().expected_id_member).empty()) {
        tail = "\",\"type\":\"error\"}";
    }
    EXPECT_TRUE(reply->ends_with(tail)) << *reply;
    if (std::string_view(GetParam().expected_id_member).empty()) {
        EXPECT_EQ(reply->find("\"message_id\""), std::string::npos) << *reply;
    }
    ASSERT_TRUE(client.send("{\"cmd\":\"engine.ping\",\"message_id\":11}\n"));
    EXPECT_EQ(client.read_reply(), R"({"message_id":11,"type":"pong","version":"0.1.0"})");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ControlInvalidLines,
    ::testing::Values(InvalidLineCase{"empty_line", "\n", ""},
                      InvalidLineCase{"blank_line", "   \t\r\n", ""},
                      InvalidLineCase{"not_json", "hello engine\n", ""},
                      InvalidLineCase{"garbage_bytes", std::string("\x01\x02{{[[\x7f;;\n"), ""},
                      InvalidLineCase{"two_objects_on_one_line",
                                      "{\"cmd\":\"engine.ping\",\"message_id\":1}{\"cmd\":\"engine.ping\"}\n", ""},
                      InvalidLineCase{"no_cmd_keeps_id", "{\"message_id\":5}\n", "\"message_id\":5,"},
                      InvalidLineCase{"unknown_command_keeps_id", "{\"cmd\":\"Engine.Ping\",\"message_id\":6}\n",
                                      "\"message_id\":6,"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlProtocol, TwoCommandsInOneSegmentGetTwoRepliesInOrder) {
    LineClient client(port());
    ASSERT_TRUE(client.send("{\"cmd\":\"engine.ping\",\"message_id\":1}\n{\"cmd\":\"engine.ping\",\"message_id\":2}\n"));
    EXPECT_EQ(client.read_reply(), R"({"message_id":1,"type":"pong","version":"0.1.0"})");
    EXPECT_EQ(client.read_reply(), R"({"message_id":2,"type":"pong","version":"0.1.0"})");
}

TEST_F(ControlProtocol, ALineSplitOverSegmentsIsAnsweredOnce) {
    LineClient client(port());
    ASSERT_TRUE(client.send("{\"cmd\":\"engine"));
    ASSERT_TRUE(client.send(".ping\",\"messa"));
    ASSERT_TRUE(client.send("ge_id\":4}\n"));
    EXPECT_EQ(client.read_reply(), R"({"message_id":4,"type":"pong","version":"0.1.0"})");
    EXPECT_EQ(client.read_reply(std::chrono::milliseconds(200)), std::nullopt);
}

// Each hostile client is answered or closed; the engine serves the next one.
struct HostileCase {
    const char* name;
    std::string bytes;
    bool close_after_send;
    bool expect_error_reply;
    bool expect_closed;
};

void PrintTo(const HostileCase& test_case, std::ostream* out) { *out << test_case.name; }

class ControlHostileInput : public ControlProtocol, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ControlHostileInput, IsAnsweredOrClosedAndOthersAreStillServed) {
    const HostileCase& test_case = GetParam();
    {
        LineClient client(port());
        ASSERT_TRUE(client.connected());
        client.send(test_case.bytes);
        if (test_case.close_after_send) {
            client.close();
        } else {
            if (test_case.expect_error_reply) {
                const auto reply = client.read_reply(std::chrono::seconds(20));
                ASSERT_TRUE(reply.has_value());
                EXPECT_TRUE(reply->starts_with(R"({"message":"Invalid command: )")) << *reply;
            }
            if (test_case.expect_closed) {
                EXPECT_TRUE(client.closed_by_peer(std::chrono::seconds(20)));
            }
        }
    }
    expect_still_serving();
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ControlHostileInput,
    ::testing::Values(
        HostileCase{"invalid_utf8_line", std::string("{\"cmd\":\"\xff\xfe\"}\n"), false, false, true},
        HostileCase{"over_long_line", std::string(64 * 1024 * 1024 + 2, 'x'), false, true, true},
        HostileCase{"half_line_then_disconnect", "{\"cmd\":\"engine.pi", true, false, false},
        HostileCase{"garbage_then_disconnect", std::string(100000, '\x01'), true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlProtocol, AThousandConnectionsOpenedAndDroppedLeaveTheServerServing) {
    constexpr int kBatches = 10;
    constexpr int kPerBatch = 100;
    int connected = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::vector<std::unique_ptr<LineClient>> clients;
        for (int index = 0; index < kPerBatch; ++index) {
            clients.push_back(std::make_unique<LineClient>(port()));
            connected += clients.back()->connected() ? 1 : 0;
        }
    }
    EXPECT_EQ(connected, kBatches * kPerBatch);
    // One host holds at most 64 connections, and the engine learns of the
    // dropped ones on its own time: until it has, a new client from this
    // host is told so, and nothing else may stand in for a served ping.
    constexpr std::string_view kHostFull =
        R"({"message":"Failed to accept the control connection: 64 connections from 127.0.0.1 are open, the most one host may hold","type":"error"})";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        LineClient probe(port());
        ASSERT_TRUE(probe.connected());
        // A refused client's line is read and dropped: it is told first.
        probe.send("{\"cmd\":\"engine.ping\"}\n");
        const auto reply = probe.read_reply();
        if (reply == kPong) {
            break;
        }
        ASSERT_EQ(reply, kHostFull);
        ASSERT_LT(std::chrono::steady_clock::now(), until);
    }
    EXPECT_TRUE(engine_->process->running());
}

TEST_F(ControlProtocol, AClientThatStopsReadingDoesNotStallTheOthers) {
    LineClient stalled(port());
    ASSERT_TRUE(stalled.connected());
    // Replies to these fill the stalled client's socket buffers, so its
    // handler ends up waiting on a write that never completes.
    stalled.stop_blocking();
    std::string flood;
    for (int index = 0; index < 2000; ++index) {
        flood += "{\"cmd\":\"engine.ping\",\"message_id\":1}\n";
    }
    // Until the engine stops taking bytes from it: by then its handler waits
    // on a write that will never complete.
    bool engine_stopped_reading = false;
    const auto flood_until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!engine_stopped_reading && std::chrono::steady_clock::now() < flood_until) {
        engine_stopped_reading = stalled.send_without_waiting(flood) < flood.size();
    }
    ASSERT_TRUE(engine_stopped_reading);
    const auto started = std::chrono::steady_clock::now();
    LineClient other(port());
    for (std::uint32_t id = 1; id <= 20; ++id) {
        std::string line = "{\"cmd\":\"engine.ping\",\"message_id\":";
        line += std::to_string(id);
        line += "}\n";
        ASSERT_TRUE(other.send(line));
        std::string expected = "{\"message_id\":";
        expected += std::to_string(id);
        expected += ",\"type\":\"pong\",\"version\":\"0.1.0\"}";
        ASSERT_EQ(other.read_reply(std::chrono::seconds(2)), expected);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(ControlListener, BoundBeyondLoopbackWarnsAndStillServes) {
    RunningEngine engine("0.0.0.0");
    ASSERT_TRUE(await_connectable(engine.control_port));
    EXPECT_TRUE(engine.process->await_stdout("[IPC] Control server listens on 0.0.0.0:"));
    LineClient client(engine.control_port);
    ASSERT_TRUE(client.send("{\"cmd\":\"engine.ping\"}\n"));
    EXPECT_EQ(client.read_reply(), std::string(kPong));
}

}  // namespace
