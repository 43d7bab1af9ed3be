#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "ipc/control_connection.hpp"
#include "webserver/web_server_parts.hpp"

namespace webserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

WsSession::WsSession(WsStream stream_, asio::strand<asio::any_io_executor> strand_)
    : stream(std::move(stream_)),
      strand(std::move(strand_)),
      incoming(strand, 1),
      wake_(std::make_shared<Wake>(strand, 1)) {
    stream.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // The same bound as a control line: large documents (timelines, grids)
    // arrive as one message, and nothing larger is buffered.
    stream.read_message_max(ipc::kMaxCommandLineBytes);
    // Each message leaves in one frame, as browsers expect of the previews.
    stream.auto_fragment(false);
}

asio::awaitable<bool> WsSession::send_text(std::string_view text) {
    stream.text(true);
    auto [error, written] = co_await stream.async_write(asio::buffer(text.data(), text.size()),
                                                        asio::as_tuple(asio::use_awaitable));
    co_return !error;
}

asio::awaitable<bool> WsSession::send_binary(const std::vector<std::uint8_t>& bytes) {
    stream.binary(true);
    auto [error, written] =
        co_await stream.async_write(asio::buffer(bytes.data(), bytes.size()), asio::as_tuple(asio::use_awaitable));
    co_return !error;
}

std::optional<Incoming> WsSession::take_incoming() {
    std::optional<Incoming> taken;
    incoming.try_receive([&](boost::system::error_code error, Incoming message) {
        if (error) {
            message.ended = true;
        }
        taken = std::move(message);
    });
    return taken;
}

std::function<void()> WsSession::notifier() {
    // A full channel already holds a wake-up, which is all one carries.
    return [wake = wake_] { (void)wake->try_send(boost::system::error_code{}); };
}

asio::awaitable<bool> WsSession::wait(std::chrono::steady_clock::time_point deadline) {
    asio::steady_timer timer(strand, deadline);
    timer.async_wait([notify = notifier()](boost::system::error_code error) {
        if (!error) {
            notify();
        }
    });
    auto received = co_await wake_->async_receive(asio::as_tuple(asio::use_awaitable));
    (void)received;
    timer.cancel();
    co_return std::chrono::steady_clock::now() < deadline;
}

asio::awaitable<void> WsSession::wait() {
    auto received = co_await wake_->async_receive(asio::as_tuple(asio::use_awaitable));
    (void)received;
}

void WsSession::close() {
    // The reader may be waiting to hand over a message; it ends on the error.
    incoming.cancel();
    incoming.close();
    wake_->close();
    boost::system::error_code ignored;
    beast::get_lowest_layer(stream).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream).close();
}

asio::awaitable<void> read_ws_messages(std::shared_ptr<WsSession> session) {
    beast::flat_buffer buffer;
    for (;;) {
        auto [error, bytes] = co_await session->stream.async_read(buffer, asio::as_tuple(asio::use_awaitable));
        Incoming message;
        if (error) {
            message.ended = true;
        } else {
            message.text = session->stream.got_text();
            if (message.text) {
                message.payload = beast::buffers_to_string(buffer.data());
            }
        }
        buffer.consume(buffer.size());
        if (!message.ended && !message.text) {
            continue;  // binary frames carry nothing the engine reads
        }
        const bool ended = message.ended;
        auto [send_error] = co_await session->incoming.async_send(boost::system::error_code{}, std::move(message),
                                                                  asio::as_tuple(asio::use_awaitable));
        session->notifier()();
        if (ended || send_error) {
            co_return;
        }
    }
}

}  // namespace webserver
