#pragma once
// The engine's HTTP server: the route table, the command WebSocket "/ws",
// the H.264 preview WebSocket "/ws/h264" and the embedded browser
// application for every other path. It has no login and no TLS: it belongs
// on a trusted network. The engine's start-up binds the listener and hands
// each accepted connection to serve_http_connection.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "ipc/command_line.hpp"

namespace engine {
struct EngineState;
}

namespace webserver {

struct WebServerOptions {
    // Origins ("http://host:port") whose pages may open the WebSockets
    // besides the engine's own.
    std::vector<std::string> allowed_origins;
    // Host names besides this machine's own under which its control routes
    // ("/ws", "/ws/h264", "/api/...") answer, as lower-case names or canonical
    // addresses (see allowed_hosts_from).
    std::vector<std::string> allowed_hosts;
    // Replaces the engine's dispatcher (tests); empty means ipc::execute_command.
    ipc::DispatchFunction dispatch;
    // Forwards relayable commands to a slave engine; empty forwards nothing.
    ipc::RelayFunction relay;
    // The port the listener was bound to (OV_WEB_PORT, or the one the
    // system chose for port 0); the start-up sets it once bound.
    std::uint16_t listening_port = 0;
    // A client that has not sent a whole request head within this is dropped.
    std::chrono::milliseconds request_head_timeout{10'000};
};

// Host names or addresses as an operator lists them (OV_WEB_ALLOWED_HOSTS),
// in the form allowed_hosts takes: a port written with one is ignored;
// entries that are no host are logged and skipped.
std::vector<std::string> allowed_hosts_from(const std::vector<std::string>& entries);

class WebServer;

std::shared_ptr<WebServer> make_web_server(std::shared_ptr<engine::EngineState> state, WebServerOptions options);

// Serves one accepted connection until it closes; a WebSocket upgrade keeps
// it for the life of the socket.
boost::asio::awaitable<void> serve_http_connection(boost::asio::ip::tcp::socket socket,
                                                   std::shared_ptr<WebServer> server);

}  // namespace webserver
