// "/api/system/status": where the engine runs, found without sending a
// packet, and the answer's form. The address source is injected, so no test
// depends on (or touches) the host's network.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <nlohmann/json.hpp>

#include "webserver/engine_address.hpp"
#include "webserver/system_status.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::udp;

TEST(EngineAddress, LoopbackUnspecifiedAndFailedProbesGiveNoAddressAfterEveryTarget) {
    struct ProbeCase {
        const char* name;
        std::optional<std::string> answer;  // what every probe gives
    };
    const ProbeCase cases[] = {
        {"no route", std::nullopt},
        {"loopback v4", "127.0.0.1"},
        {"loopback v6", "::1"},
        {"unspecified v4", "0.0.0.0"},
        {"unspecified v6", "::"},
    };
    for (const ProbeCase& c : cases) {
        std::vector<udp::endpoint> asked;
        const auto detected = webserver::detect_engine_ip([&](const udp::endpoint& target) {
            asked.push_back(target);
            return c.answer ? std::optional(asio::ip::make_address(*c.answer)) : std::nullopt;
        });
        EXPECT_FALSE(detected.has_value()) << c.name;
        // Two IPv4 targets first, then two IPv6 ones.
        ASSERT_EQ(asked.size(), 4u) << c.name;
        EXPECT_TRUE(asked[0].address().is_v4() && asked[1].address().is_v4()) << c.name;
        EXPECT_TRUE(asked[2].address().is_v6() && asked[3].address().is_v6()) << c.name;
    }
}

TEST(SystemStatus, TheAnswerNamesTheEngineItsAddressAndPortInNameOrder) {
    using namespace std::chrono;
    const system_clock::time_point at = system_clock::time_point(milliseconds(1'700'000'000'123));
    struct StatusCase {
        std::optional<std::string> ip;
        std::uint16_t port;
        std::string ip_text;
        std::string address;
    };
    const StatusCase cases[] = {
        {std::nullopt, 3100, "127.0.0.1", "127.0.0.1:3100"},
        {"127.0.0.1", 3000, "127.0.0.1", "127.0.0.1:3000"},
        {"::1", 45678, "::1", "[::1]:45678"},
    };
    for (const StatusCase& c : cases) {
        const nlohmann::json answer = webserver::system_status_value(c.ip, c.port, at);
        const std::string text = answer.dump();
        EXPECT_EQ(answer.at("ip"), c.ip_text) << text;
        EXPECT_EQ(answer.at("address"), c.address) << text;
        EXPECT_EQ(answer.at("port"), c.port) << text;
        EXPECT_EQ(answer.at("engine_name"), "veltrane-engine") << text;
        EXPECT_EQ(answer.at("engine_version"), "8.48") << text;
        EXPECT_EQ(answer.at("success"), true) << text;
        EXPECT_EQ(answer.at("timestamp_ms"), 1'700'000'000'123u) << text;
        const std::string clock = answer.at("clock");
        ASSERT_EQ(clock.size(), 8u) << clock;
        EXPECT_TRUE(clock[2] == ':' && clock[5] == ':') << clock;
        std::vector<std::string> names;
        for (const auto& [name, value] : answer.items()) {
            names.push_back(name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"address", "clock", "engine_name", "engine_version", "ip", "port",
                                                   "success", "timestamp_ms"}));
    }
}

TEST(SystemStatus, AClockBeforeTheEpochGivesTimestampZero) {
    const auto before = std::chrono::system_clock::time_point(std::chrono::milliseconds(-5000));
    EXPECT_EQ(webserver::system_status_value(std::nullopt, 3000, before).at("timestamp_ms"), 0u);
}

}  // namespace
