#pragma once
// The answer of GET "/api/system/status": the engine's name, version,
// reachable address and clock, built from values passed in so that its form
// does not depend on the host it runs on.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace webserver {

inline constexpr std::string_view kEngineName = "veltrane-engine";
// The engine's version as this build fixed it.
std::string_view engine_version();

// `ip`: the detected address in text form, none without one ("127.0.0.1"
// then); `port`: the port the web server listens on. Members in name order.
nlohmann::json system_status_value(const std::optional<std::string>& ip, std::uint16_t port,
                                   std::chrono::system_clock::time_point now);

}  // namespace webserver
