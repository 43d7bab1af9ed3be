#pragma once
// The route table: every method and path the web server answers besides
// the embedded files. Routes whose subsystem is not built yet are registered
// all the same and answer 503 with the text of their missing service, so
// that filling in a handler later changes one row.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "webserver/http_answer.hpp"
#include "webserver/router.hpp"

namespace engine {
struct EngineState;
}

namespace webserver {

enum class RouteKind {
    command_socket,  // "/ws"
    preview_socket,  // "/ws/h264"
    handler,         // answered by `handler`
    unavailable,     // 503 with `unavailable_text`
};

// What a route reads of the request body, which sets its size limit.
enum class BodyUse { none, json, upload };

struct RouteRequest {
    engine::EngineState& state;
    const RouteMatch& match;
    std::string_view query;
    std::string_view body;
    std::uint16_t server_port = 0;  // the port the web server listens on
};

using RouteHandler = HttpAnswer (*)(const RouteRequest&);

struct Route {
    Method method;
    std::string_view path;
    std::string_view handler_name;
    RouteKind kind;
    BodyUse body;
    RouteHandler handler = nullptr;
    std::string_view unavailable_text = {};
};

std::span<const Route> route_table();
// The router over route_table(), each route registered under its index.
Router build_router();

// Bodies beyond these are refused with 413 before any handler runs. Only the
// upload routes take large bodies; everything else is a small JSON document.
inline constexpr std::size_t kUploadBodyLimit = 524'288'000;  // 500 MiB
inline constexpr std::size_t kJsonBodyLimit = 4 * 1024 * 1024;
std::size_t body_limit(BodyUse use);

// GET "/api/system/status": reports the port the server really listens on,
// so a client that reaches the engine under OV_WEB_PORT is told that port.
HttpAnswer system_status(const RouteRequest& request);

// GET "/api/telemetry/video_playback_metrics".
HttpAnswer telemetry_video_playback_metrics(const RouteRequest& request);

}  // namespace webserver
