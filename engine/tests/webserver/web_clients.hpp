#pragma once
// Clients of the web server for tests: one raw HTTP exchange, and a
// blocking WebSocket client whose reads give up at a deadline.
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

inline void set_read_timeout(tcp::socket& socket, std::chrono::milliseconds timeout) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

// Sends the request as given and returns everything until the server
// closes (or the deadline passes).
inline std::string http_exchange(std::uint16_t port, std::string_view request,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    asio::io_context context;
    tcp::socket socket(context);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
    if (error) {
        return {};
    }
    set_read_timeout(socket, timeout);
    asio::write(socket, asio::buffer(request.data(), request.size()), error);
    std::string response;
    char chunk[65536];
    for (;;) {
        const std::size_t read = socket.read_some(asio::buffer(chunk), error);
        response.append(chunk, read);
        if (error) {
            return response;
        }
    }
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
        set_read_timeout(socket_, std::chrono::seconds(5));
        if (!origin.empty()) {
            ws_.set_option(boost::beast::websocket::stream_base::decorator(
                [origin](boost::beast::websocket::request_type& request) {
                    request.set(boost::beast::http::field::origin, origin);
                }));
        }
        ws_.handshake("127.0.0.1:" + std::to_string(port), path, error);
        return !error;
    }

    bool send_text(std::string_view text) {
        boost::system::error_code error;
        ws_.text(true);
        ws_.write(asio::buffer(text.data(), text.size()), error);
        return !error;
    }

    // None when nothing arrives within the socket's read time-out or the
    // connection ended.
    std::optional<WsMessage> read() {
        boost::beast::flat_buffer buffer;
        boost::system::error_code error;
        ws_.read(buffer, error);
        if (error) {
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
