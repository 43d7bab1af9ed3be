#include "webserver/system_status.hpp"

#include <ctime>

#include "webserver/engine_address.hpp"
#include "webserver/engine_version.hpp"
#include "webserver/routes.hpp"
#include "webserver/url_text.hpp"

namespace webserver {

namespace {

constexpr std::string_view kNoAddress = "127.0.0.1";

std::string local_clock_text(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr) {
        return "00:00:00";
    }
    char text[16];
    const std::size_t length = std::strftime(text, sizeof text, "%H:%M:%S", &parts);
    return std::string(text, length);
}

}  // namespace

std::string_view engine_version() {
    constexpr std::string_view kBuilt = ORVANE_ENGINE_VERSION;
    return kBuilt.empty() ? std::string_view("1.0") : kBuilt;
}

nlohmann::json system_status_value(const std::optional<std::string>& ip, std::uint16_t port,
                                   std::chrono::system_clock::time_point now) {
    const std::string ip_text = ip.value_or(std::string(kNoAddress));
    const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    nlohmann::json answer = nlohmann::json::object();
    answer["address"] = format_ip_and_port(ip_text, port);
    answer["clock"] = local_clock_text(now);
    answer["engine_name"] = kEngineName;
    answer["engine_version"] = engine_version();
    answer["ip"] = ip_text;
    answer["port"] = port;
    answer["success"] = true;
    answer["timestamp_ms"] = since_epoch > 0 ? static_cast<std::uint64_t>(since_epoch) : std::uint64_t{0};
    return answer;
}

HttpAnswer system_status(const RouteRequest& request) {
    std::optional<std::string> ip;
    if (const auto detected = detect_engine_ip()) {
        ip = detected->to_string();
    }
    return json_answer(200, system_status_value(ip, request.server_port, std::chrono::system_clock::now()).dump());
}

}  // namespace webserver
