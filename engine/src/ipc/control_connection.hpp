#pragma once
// Serving one control connection: command lines in, one reply line each, and
// every engine event pushed in between. Includes Boost.Asio, so only the
// server's own sources include it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "ipc/command_line.hpp"
#include "ipc/control_limits.hpp"

namespace engine {
struct EngineState;
}

namespace ipc {

// What every connection of one listener shares: the engine state, the event
// fan-out, the relay queues and the dispatcher.
class ControlServer;

std::shared_ptr<ControlServer> make_control_server(std::shared_ptr<engine::EngineState> state,
                                                   boost::asio::any_io_executor executor, std::string bind_host,
                                                   std::uint16_t bound_port, DispatchFunction dispatch,
                                                   ControlLimits limits = {});

// Forwards a relayable command to the slave through this listener's queues,
// which also know the listener's own address; the command WebSocket relays
// through the same queues.
RelayFunction relay_hook(const std::shared_ptr<ControlServer>& server);

// A client beyond the connection limits, or whose bytes would take the
// buffered total past its limit, is sent one "error" line and closed.
boost::asio::awaitable<void> serve_control_connection(boost::asio::ip::tcp::socket socket,
                                                      std::shared_ptr<ControlServer> server);

}  // namespace ipc
