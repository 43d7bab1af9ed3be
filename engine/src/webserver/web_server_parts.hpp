#pragma once
// Internal to the webserver module: the server's shared parts and the
// WebSocket plumbing both sockets use. Includes Boost.Beast.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "ipc/command_line.hpp"
#include "webserver/live_feeds.hpp"
#include "webserver/router.hpp"
#include "webserver/web_server.hpp"

namespace webserver {

class WebServer {
public:
    WebServer(std::shared_ptr<engine::EngineState> state_, WebServerOptions options_);

    std::shared_ptr<engine::EngineState> state;
    WebServerOptions options;
    ipc::CommandHooks hooks;
    Router router;
    LiveFeeds feeds;
};

using WsStream = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// One message from the browser, or the end of the socket.
struct Incoming {
    bool ended = false;
    bool text = false;
    std::string payload;
};

// A WebSocket after its upgrade. One reader task reads it for its whole
// life, so pings are answered and a departed browser is noticed even while
// the connection's task only writes. Both run on `strand`.
//
// The connection's task has one wake-up for everything it waits on: a
// message from the reader, its feeds (`notifier`), a deadline. It looks at
// each of them after every wake-up, so a wake-up carries no value and none
// can be lost. Racing receives on several channels instead drops the
// losing side's value when both complete at once, and with it a command or
// the end of the socket.
struct WsSession {
    WsSession(WsStream stream_, boost::asio::strand<boost::asio::any_io_executor> strand_);

    WsStream stream;
    boost::asio::strand<boost::asio::any_io_executor> strand;
    boost::asio::experimental::channel<void(boost::system::error_code, Incoming)> incoming;

    // The next message the reader handed over, if one is waiting.
    std::optional<Incoming> take_incoming();
    // Wakes `wait`; callable from any thread while the session lives.
    std::function<void()> notifier();
    // Until a wake-up (one that came before the call counts) or the
    // deadline; true when woken.
    boost::asio::awaitable<bool> wait(std::chrono::steady_clock::time_point deadline);
    boost::asio::awaitable<void> wait();

    // Sends one whole message; false when the socket failed.
    boost::asio::awaitable<bool> send_text(std::string_view text);
    boost::asio::awaitable<bool> send_binary(const std::vector<std::uint8_t>& bytes);
    void close();

private:
    using Wake = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
    // Shared with notifiers and timers, which may outlive the session.
    std::shared_ptr<Wake> wake_;
};

// Reads until the socket ends, handing each text message to incoming.
boost::asio::awaitable<void> read_ws_messages(std::shared_ptr<WsSession> session);

boost::asio::awaitable<void> handle_websocket(std::shared_ptr<WsSession> session, std::shared_ptr<WebServer> server);
boost::asio::awaitable<void> handle_h264_websocket(std::shared_ptr<WsSession> session,
                                                   std::shared_ptr<WebServer> server);

// The Origin of a WebSocket upgrade may open it: no Origin (not a browser),
// the same host and port as the request's Host (loopback names count as one
// host), or a listed origin.
bool websocket_origin_allowed(std::string_view origin, std::string_view host,
                              const std::vector<std::string>& allowed_origins);

// This machine's own names: its host name (lower case) and the addresses of
// its interfaces (canonical text).
struct MachineNames {
    std::string host_name;
    std::vector<std::string> addresses;
};
MachineNames current_machine_names();

// The Host header names this machine: a loopback name or address, one of
// `allowed_hosts` (host_key forms), the machine's host name, that name with
// ".local", or an address of one of its interfaces. The port plays no part;
// a missing or malformed Host names nothing. `look_up_machine` is asked only
// when the first two do not decide.
bool host_names_this_machine(std::string_view host, const std::vector<std::string>& allowed_hosts,
                             const std::function<MachineNames()>& look_up_machine = current_machine_names);

}  // namespace webserver
