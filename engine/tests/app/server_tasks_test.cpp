#include "app/server_tasks.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/bind_address.hpp"
#include "app/task_runtime.hpp"
#include "platform/process/process.hpp"
#include "support/process_probe.hpp"
#include "support/scoped_env.hpp"

namespace {

using engine::ServerTaskStatus;
using engine::TaskRuntime;
using namespace std::chrono_literals;

constexpr auto deadline = 5s;

using Fd = platform::process::OwnedFd;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A listener of the test's own that holds a loopback port, so the server
// under test finds it taken.
std::pair<int, std::uint16_t> occupy_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        return {-1, 0};
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return {fd, ntohs(address.sin_port)};
}

// Everything the peer sends until it closes, or nullopt when it is still
// open at the deadline.
std::optional<std::string> read_until_closed(int fd, std::chrono::milliseconds timeout) {
    std::string received;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[1024];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            return received;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
}

bool send_all(int fd, std::string_view data) {
    return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

std::string loopback_address(std::uint16_t port) {
    std::string address = "127.0.0.1:";
    address += std::to_string(port);
    return address;
}

class ServerTasks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime.start().has_value()); }

    std::uint16_t listening_port(const std::shared_ptr<ServerTaskStatus>& status) {
        EXPECT_EQ(status->wait_until_settled(deadline), ServerTaskStatus::Phase::listening) << status->failure().value_or("");
        const auto port = status->bound_port();
        EXPECT_TRUE(port.has_value());
        return port.value_or(0);
    }

    LogCapture log;
    TaskRuntime runtime{2, "srv-test"};
};

// ---- control server -------------------------------------------------------

TEST_F(ServerTasks, ControlServerHoldsEachClientUntilThePeerCloses) {
    auto status = engine::spawn_control_server_task(runtime, "127.0.0.1:0");
    const std::uint16_t port = listening_port(status);
    ASSERT_NE(port, 0);

    Fd first(connect_loopback(port));
    Fd second(connect_loopback(port));
    ASSERT_GE(first.get(), 0);
    ASSERT_GE(second.get(), 0);
    ASSERT_TRUE(status->wait_for_open_connections(2, deadline));

    // Input is taken and dropped for now, never answered and never a reason
    // to close the connection.
    ASSERT_TRUE(send_all(first.get(), "{\"cmd\":\"engine.status\"}\n"));
    first.close();
    ASSERT_TRUE(status->wait_for_open_connections(1, deadline));
    EXPECT_EQ(status->phase(), ServerTaskStatus::Phase::listening);

    second.close();
    ASSERT_TRUE(status->wait_for_open_connections(0, deadline));

    Fd third(connect_loopback(port));
    ASSERT_GE(third.get(), 0);
    EXPECT_TRUE(status->wait_for_open_connections(1, deadline));
}

TEST_F(ServerTasks, StoppingTheRuntimeClosesHeldClientsAndEndsTheTask) {
    auto status = engine::spawn_control_server_task(runtime, "127.0.0.1:0");
    const std::uint16_t port = listening_port(status);
    Fd client(connect_loopback(port));
    ASSERT_GE(client.get(), 0);
    ASSERT_TRUE(status->wait_for_open_connections(1, deadline));

    runtime.stop();

    const auto received = read_until_closed(client.get(), deadline);
    ASSERT_TRUE(received.has_value()) << "the client was left connected";
    EXPECT_EQ(*received, "");
    EXPECT_EQ(status->phase(), ServerTaskStatus::Phase::ended);
    EXPECT_EQ(status->open_connections(), 0U);
    EXPECT_FALSE(status->failure().has_value());
    EXPECT_EQ(await_threads_named("srv-test", 0U), 0U);
}

TEST_F(ServerTasks, SpawningOnAStoppedRuntimeEndsAtOnceWithAReason) {
    runtime.stop();
    auto status = engine::spawn_control_server_task(runtime, "127.0.0.1:0");
    EXPECT_EQ(status->phase(), ServerTaskStatus::Phase::ended);
    EXPECT_EQ(status->failure(), "Failed to start control server: the task runtime is not running");
}

// ---- bind failures --------------------------------------------------------

struct BindFailureCase {
    const char* name;
    // Empty: a loopback port that the test itself holds.
    std::string address;
    std::string failure;

    // Names the case in test output instead of dumping its bytes.
    friend void PrintTo(const BindFailureCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class ServerBindFailures : public ServerTasks, public ::testing::WithParamInterface<BindFailureCase> {
protected:
    // Resolves the "occupied port" case to a real address and failure text.
    std::pair<std::string, std::string> address_and_failure() {
        if (!GetParam().address.empty()) {
            return {GetParam().address, GetParam().failure};
        }
        auto [fd, port] = occupy_loopback_port();
        occupied.emplace(fd);
        const std::string address = loopback_address(port);
        std::string failure = "Failed to bind ";
        failure += address;
        failure += ": Address already in use";
        return {address, failure};
    }

    // The failure ends only the failing task: the runtime still serves others.
    void expect_runtime_still_serves() {
        auto healthy = engine::spawn_control_server_task(runtime, "127.0.0.1:0");
        const std::uint16_t port = listening_port(healthy);
        Fd client(connect_loopback(port));
        ASSERT_GE(client.get(), 0);
        EXPECT_TRUE(healthy->wait_for_open_connections(1, deadline));
    }

    std::optional<Fd> occupied;
};

TEST_P(ServerBindFailures, ControlServerLogsTheCauseAndEndsOnlyItsTask) {
    const auto [address, failure] = address_and_failure();
    auto status = engine::spawn_control_server_task(runtime, address);
    ASSERT_TRUE(status->wait_until_ended(deadline));
    EXPECT_EQ(status->failure(), failure);
    EXPECT_FALSE(status->bound_port().has_value());

    std::string expected_line = "[IPC] Control server failed on ";
    expected_line += address;
    expected_line += ": ";
    expected_line += failure;
    EXPECT_NE(log.text().find(expected_line), std::string::npos) << log.text();
    EXPECT_TRUE(runtime.running());
    expect_runtime_still_serves();
}

TEST_P(ServerBindFailures, WebServerLogsBothErrorLinesAndEndsOnlyItsTask) {
    const auto [address, failure] = address_and_failure();
    auto status = engine::spawn_web_server_task(runtime, address);
    ASSERT_TRUE(status->wait_until_ended(deadline));
    EXPECT_EQ(status->failure(), failure);

    std::string expected = "[Web] Embedded web server failed on ";
    expected += address;
    expected += ": ";
    expected += failure;
    expected += "\n";
    const std::string text = log.text();
    const auto first_line = text.find(expected);
    ASSERT_NE(first_line, std::string::npos) << text;
    EXPECT_NE(text.find("[Web] Port may be in use. Free it or override with env OV_WEB_PORT (and optional OV_WEB_HOST).",
                        first_line),
              std::string::npos)
        << text;
    EXPECT_TRUE(runtime.running());
    expect_runtime_still_serves();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerBindFailures,
    ::testing::Values(
        BindFailureCase{"PortInUse", "", ""},
        BindFailureCase{"NoPort", "127.0.0.1", "Failed to parse bind address \"127.0.0.1\": expected host:port"},
        BindFailureCase{"PortOutOfRange", "127.0.0.1:70000",
                        "Failed to parse bind address \"127.0.0.1:70000\": the port is not a number from 0 to 65535"},
        BindFailureCase{"PortNotANumber", "127.0.0.1:http",
                        "Failed to parse bind address \"127.0.0.1:http\": the port is not a number from 0 to 65535"},
        BindFailureCase{"EmptyHost", ":9000", "Failed to parse bind address \":9000\": the host is empty"},
        BindFailureCase{"UnbracketedIpv6", "::1:9000",
                        "Failed to parse bind address \"::1:9000\": an IPv6 host must be written in brackets"},
        // A user part would otherwise hide the host behind it.
        BindFailureCase{"UserPart", "localhost@127.0.0.1:9000",
                        "Failed to parse bind address \"localhost@127.0.0.1:9000\": a user part is not allowed"},
        BindFailureCase{"PathAfterPort", "127.0.0.1:9000/x",
                        "Failed to parse bind address \"127.0.0.1:9000/x\": only a host and a port may be given"},
        // An address that belongs to no interface of this machine.
        BindFailureCase{"ForeignAddress", "192.0.2.1:0", "Failed to bind 192.0.2.1:0: Cannot assign requested address"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BindAddresses, ReadNamesAndAddressesWithTheirPort) {
    const std::pair<const char*, engine::BindAddress> cases[] = {
        {"127.0.0.1:9000", {"127.0.0.1", 9000}},
        {"[::1]:9000", {"::1", 9000}},
        {"[::]:0", {"::", 0}},
        {"localhost:65535", {"localhost", 65535}},
        {"LocalHost:3000", {"LocalHost", 3000}},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = engine::parse_bind_address(text);
        ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
        EXPECT_EQ(*parsed, expected) << text;
    }
}

// ---- web server -----------------------------------------------------------

TEST_F(ServerTasks, WebServerAnswersEveryRequestWithServiceUnavailable) {
    auto status = engine::spawn_web_server_task(runtime, "127.0.0.1:0");
    const std::uint16_t port = listening_port(status);

    for (const std::string_view request : {std::string_view("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
                                           std::string_view("GET /api/status HTTP/1.0\r\n\r\n")}) {
        Fd client(connect_loopback(port));
        ASSERT_GE(client.get(), 0);
        ASSERT_TRUE(send_all(client.get(), request));
        const auto response = read_until_closed(client.get(), deadline);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(*response,
                  "HTTP/1.1 503 Service Unavailable\r\n"
                  "Content-Type: text/plain; charset=utf-8\r\n"
                  "Content-Length: 32\r\n"
                  "Connection: close\r\n"
                  "\r\n"
                  "Orvane web server is not ready.\n");
    }
    EXPECT_TRUE(status->wait_for_open_connections(0, deadline));
}

TEST_F(ServerTasks, WebServerDropsARequestHeadThatNeverEnds) {
    auto status = engine::spawn_web_server_task(runtime, "127.0.0.1:0");
    const std::uint16_t port = listening_port(status);
    Fd client(connect_loopback(port));
    ASSERT_GE(client.get(), 0);
    std::string endless_header = "GET / HTTP/1.1\r\nX-Filler: ";
    endless_header.append(32 * 1024, 'a');
    ASSERT_TRUE(send_all(client.get(), endless_header));
    // The server closes once the limit is reached rather than buffering on.
    // Whether the 503 survives depends on the reset that unread input causes,
    // so only the close is checked.
    EXPECT_TRUE(read_until_closed(client.get(), deadline).has_value());
    EXPECT_TRUE(status->wait_for_open_connections(0, deadline));
}

TEST_F(ServerTasks, WebServerDropsAClientThatSendsNoRequestInTime) {
    auto status = engine::spawn_web_server_task(runtime, "127.0.0.1:0", 200ms);
    const std::uint16_t port = listening_port(status);
    Fd idle(connect_loopback(port));
    Fd partial(connect_loopback(port));
    ASSERT_GE(idle.get(), 0);
    ASSERT_GE(partial.get(), 0);
    ASSERT_TRUE(send_all(partial.get(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));

    for (const int fd : {idle.get(), partial.get()}) {
        const auto received = read_until_closed(fd, deadline);
        ASSERT_TRUE(received.has_value()) << "the client was left connected";
        EXPECT_EQ(*received, "");
    }
    EXPECT_TRUE(status->wait_for_open_connections(0, deadline));
    EXPECT_EQ(status->phase(), ServerTaskStatus::Phase::listening);
}

// ---- the web bind address from the environment ----------------------------

struct WebAddressCase {
    const char* name;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string expected;

    // Names the case in test output instead of dumping its bytes.
    friend void PrintTo(const WebAddressCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class WebBindAddress : public ::testing::TestWithParam<WebAddressCase> {};

TEST_P(WebBindAddress, ReadsHostAndPortFromTheEnvironment) {
    ScopedEnv env{"OV_WEB_HOST", "OV_WEB_PORT"};
    ScopedEnv::set("OV_WEB_HOST", GetParam().host);
    ScopedEnv::set("OV_WEB_PORT", GetParam().port);
    EXPECT_EQ(engine::read_web_switches().bind_address, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, WebBindAddress,
    ::testing::Values(
        WebAddressCase{"Unset", std::nullopt, std::nullopt, "0.0.0.0:3000"},
        WebAddressCase{"PortWithTrailingBlank", std::nullopt, "8080 ", "0.0.0.0:8080"},
        WebAddressCase{"PortWithSurroundingWhitespace", std::nullopt, "\t 8080\n", "0.0.0.0:8080"},
        WebAddressCase{"PortTooLarge", std::nullopt, "70000", "0.0.0.0:3000"},
        WebAddressCase{"PortLetters", std::nullopt, "http", "0.0.0.0:3000"},
        WebAddressCase{"PortZeroLetsTheSystemPick", std::nullopt, "0", "0.0.0.0:0"},
        WebAddressCase{"PortHighest", std::nullopt, "65535", "0.0.0.0:65535"},
        WebAddressCase{"PortOnePastHighest", std::nullopt, "65536", "0.0.0.0:3000"},
        WebAddressCase{"PortLeadingPlus", std::nullopt, "+8080", "0.0.0.0:8080"},
        WebAddressCase{"PortTwoPluses", std::nullopt, "++8080", "0.0.0.0:3000"},
        WebAddressCase{"PortMinus", std::nullopt, "-1", "0.0.0.0:3000"},
        WebAddressCase{"PortEmpty", std::nullopt, "", "0.0.0.0:3000"},
        WebAddressCase{"PortInnerBlank", std::nullopt, "80 80", "0.0.0.0:3000"},
        WebAddressCase{"HostBlanksOnly", "   ", std::nullopt, "0.0.0.0:3000"},
        WebAddressCase{"HostEmpty", "", std::nullopt, "0.0.0.0:3000"},
        WebAddressCase{"HostLoopbackPortUnset", "127.0.0.1", std::nullopt, "127.0.0.1:3000"},
        WebAddressCase{"HostTrimmed", " localhost\t", "9001", "localhost:9001"},
        WebAddressCase{"HostNotValidText", "\xff\xfe", std::nullopt, "0.0.0.0:3000"},
        // Not validated here: the bind reports it.
        WebAddressCase{"HostKeptAsGiven", "not a host", "3001", "not a host:3001"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
