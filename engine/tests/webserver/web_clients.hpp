#pragma once
// Clients of the web server for tests: one raw HTTP exchange, and a
// WebSocket client whose reads give up at a deadline. Every wait runs the
// client's own io_context for a bounded time: asio's blocking reads retry
// past SO_RCVTIMEO, so a socket time-out would not end a wait.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <functional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace web_test {

namespace asio = boost::asio;
using asio::ip::tcp;

// Runs the context until `done` or the deadline; at the deadline the socket
// is closed so the pending operation ends, and false is returned.
inline bool run_until(asio::io_context& context, tcp::socket& socket, const bool& done,
                      std::chrono::milliseconds timeout) {
    context.restart();
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done && std::chrono::steady_clock::now() < until) {
        context.run_one_until(until);
    }
    if (done) {
        return true;
    }
    boost::system::error_code ignored;
    socket.close(ignored);
    context.restart();
    context.run();
    return false;
}

// Sends the request as given and returns everything until the server
// closes (or the deadline passes); an accepted WebSocket upgrade, which the
// server keeps open, ends at the end of its answer's head.
inline std::string http_exchange(std::uint16_t port, std::string_view request,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    asio::io_context context;
    tcp::socket socket(context);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
    if (error) {
        return {};
    }
    asio::write(socket, asio::buffer(request.data(), request.size()), error);
    std::string response;
    std::string chunk(65536, '\0');
    bool ended = false;
    std::function<void(boost::system::error_code, std::size_t)> on_read = [&](boost::system::error_code read_error,
                                                                              std::size_t bytes) {
        response.append(chunk.data(), bytes);
        const bool upgraded = response.starts_with("HTTP/1.1 101 ") && response.find("\r\n\r\n") != std::string::npos;
        if (read_error || upgraded) {
            ended = true;
            return;
        }
        socket.async_read_some(asio::buffer(chunk), on_read);
    };
    socket.async_read_some(asio::buffer(chunk), on_read);
    run_until(context, socket, ended, timeout);
    return response;
}

struct WsMessage {
    bool text = false;
    std::string payload;
};

class WsClient {
public:
    // Empty origin: no Origin header, as a non-browser client sends.
    bool connect(std::uint16_t port, const std::string& path, const std::string& origin = {}) {
        boost::system::error_code error;
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
        if (error) {
            return false;
        }
        if (!origin.empty()) {
            ws_.set_option(boost::beast::websocket::stream_base::decorator(
                [origin](boost::beast::websocket::request_type& request) {
                    request.set(boost::beast::http::field::origin, origin);
                }));
        }
        bool done = false;
        ws_.async_handshake("127.0.0.1:" + std::to_string(port), path, [&](boost::system::error_code handshake_error) {
            error = handshake_error;
            done = true;
        });
        return run_until(context_, socket_, done, std::chrono::seconds(5)) && !error;
    }

    bool send_text(std::string_view text) {
        boost::system::error_code error;
        ws_.text(true);
        ws_.write(asio::buffer(text.data(), text.size()), error);
        return !error;
    }

    // None when nothing arrives within the time-out or the connection ended.
    // A time-out closes the connection: the stream cannot resume a read cut
    // short.
    std::optional<WsMessage> read(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        boost::beast::flat_buffer buffer;
        boost::system::error_code error;
        bool done = false;
        ws_.async_read(buffer, [&](boost::system::error_code read_error, std::size_t) {
            error = read_error;
            done = true;
        });
        if (!run_until(context_, socket_, done, timeout) || error) {
            return std::nullopt;
        }
        return WsMessage{ws_.got_text(), boost::beast::buffers_to_string(buffer.data())};
    }

    // Bytes are waiting to be read (a message, or part of one).
    bool has_data() {
        boost::system::error_code error;
        return socket_.available(error) > 0 || ws_.is_open() == false;
    }

    void close() {
        boost::system::error_code error;
        ws_.close(boost::beast::websocket::close_code::normal, error);
    }

private:
    asio::io_context context_;
    tcp::socket socket_{context_};
    boost::beast::websocket::stream<tcp::socket&> ws_{socket_};
};

}  // namespace web_test
