// One HTTP connection: request heads are read with a size and time limit,
// matched against the route table, and answered by a handler, a 405, a 503
// for a route whose subsystem is not built yet, or the embedded files.
// The cross-origin layer lets only the pages that may open the WebSockets
// (this engine's own, loopback ones, listed ones) read answers and send
// preflighted or state-changing requests; a page of any other site gets 403
// for those and no permission headers at all. The control routes also
// answer only under a Host that names this machine, against DNS rebinding.
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/span.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "common/logging.hpp"
#include "engine_state/engine_state.hpp"
#include "webserver/routes.hpp"
#include "webserver/static_files.hpp"
#include "webserver/url_text.hpp"
#include "webserver/web_server_parts.hpp"

namespace webserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

// Enough for any browser's request head.
constexpr std::size_t kMaxRequestHeadBytes = 16 * 1024;

using RequestHead = http::request<http::empty_body>;

std::string_view header_text(const RequestHead& head, http::field field) {
    const auto value = head[field];
    return std::string_view(value.data(), value.size());
}

// The answer may be cached by a browser for one origin and then shown to
// another: Vary says it differs by Origin.
void add_cross_origin_headers(HttpAnswer& answer, std::string_view permitted_origin) {
    if (!permitted_origin.empty()) {
        answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(permitted_origin));
        answer.headers.emplace_back("Access-Control-Expose-Headers", "*");
    }
    answer.headers.emplace_back("Vary", "origin");
}

HttpAnswer preflight_answer(std::string_view permitted_origin) {
    HttpAnswer answer;
    if (!permitted_origin.empty()) {
        answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(permitted_origin));
    }
    answer.headers.emplace_back("Access-Control-Allow-Methods", "*");
    answer.headers.emplace_back("Access-Control-Allow-Headers", "*");
    answer.headers.emplace_back("Vary", "origin, access-control-request-method, access-control-request-headers");
    return answer;
}

// Methods a page of another site could use to change the engine's state.
bool changes_state(http::verb method) {
    return method == http::verb::post || method == http::verb::put || method == http::verb::patch ||
           method == http::verb::delete_;
}

// The routes that control the engine; the embedded files and the preview
// streams are not among them.
bool is_control_path(std::string_view path) {
    return path == "/ws" || path == "/ws/h264" || path.starts_with("/api/");
}

void log_refusal(std::string_view key, std::string message) {
    if (common::should_emit_throttled_log(key, std::chrono::seconds(10))) {
        common::log_warn(message);
    }
}

asio::awaitable<bool> write_answer(beast::tcp_stream& stream, const HttpAnswer& answer, unsigned version,
                                   bool keep_alive) {
    const std::string_view body = answer.body_view();
    http::response<http::span_body<const char>> response{
        static_cast<http::status>(answer.status), version, beast::span<const char>(body.data(), body.size())};
    for (const auto& [name, value] : answer.headers) {
        response.insert(name, value);
    }
    response.keep_alive(keep_alive);
    response.prepare_payload();
    auto [error, written] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
    co_return !error;
}

// For an answer after which the request's body (if any) stays unread: the
// sending side is shut so the client reads the answer before the close.
asio::awaitable<void> answer_and_close(beast::tcp_stream& stream, HttpAnswer answer, unsigned version) {
    const bool written = co_await write_answer(stream, answer, version, false);
    (void)written;
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

enum class After { keep_alive, close, upgraded };

// What answers one request that is not a WebSocket upgrade.
HttpAnswer answer_for(const RequestHead& head, const RouterResult& routed, WebServer& server) {
    const std::string_view target(head.target().data(), head.target().size());
    if (const auto* not_allowed = std::get_if<MethodNotAllowed>(&routed)) {
        HttpAnswer answer;
        answer.status = 405;
        answer.headers.emplace_back("Allow", not_allowed->allow);
        return answer;
    }
    const auto* match = std::get_if<RouteMatch>(&routed);
    if (match == nullptr) {
        return serve_static(target);
    }
    const Route& route = route_table()[match->route_index];
    switch (route.kind) {
        case RouteKind::handler:
            return route.handler(
                RouteRequest{*server.state, *match, target_query(target), {}, server.options.listening_port});
        case RouteKind::unavailable:
            return plain_text_answer(503, std::string(route.unavailable_text));
        case RouteKind::command_socket:
        case RouteKind::preview_socket:
            break;
    }
    return plain_text_answer(400, "Expected a WebSocket upgrade");
}

asio::awaitable<void> run_websocket(std::shared_ptr<WsSession> session, std::shared_ptr<WebServer> server,
                                    RouteKind kind) {
    auto serving = kind == RouteKind::command_socket ? handle_websocket(session, server)
                                                     : handle_h264_websocket(session, server);
    co_await std::move(serving);
}

asio::awaitable<After> upgrade(beast::tcp_stream& stream, RequestHead& head, RouteKind kind,
                               const std::shared_ptr<WebServer>& server) {
    const std::string_view origin = header_text(head, http::field::origin);
    const std::string_view host = header_text(head, http::field::host);
    if (!websocket_origin_allowed(origin, host, server->options.allowed_origins)) {
        log_refusal("web:origin", "[Web] Refused a WebSocket from origin " + std::string(origin));
        HttpAnswer refused = plain_text_answer(403, "Forbidden: WebSocket origin not allowed");
        const bool written = co_await write_answer(stream, refused, head.version(), false);
        (void)written;
        co_return After::close;
    }
    auto strand = asio::make_strand(stream.get_executor());
    auto session = std::make_shared<WsSession>(WsStream(std::move(stream)), strand);
    if (kind == RouteKind::command_socket) {
        // Replies and events leave in 16 KiB writes; the h264 socket writes
        // each packet at once.
        session->stream.write_buffer_bytes(16 * 1024);
    }
    auto [error] = co_await session->stream.async_accept(head, asio::as_tuple(asio::use_awaitable));
    if (error) {
        co_return After::upgraded;
    }
    auto running = asio::co_spawn(strand, run_websocket(session, server, kind), asio::use_awaitable);
    co_await std::move(running);
    co_return After::upgraded;
}

}  // namespace

asio::awaitable<void> serve_http_connection(tcp::socket socket, std::shared_ptr<WebServer> server) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::empty_body> parser;
        parser.header_limit(kMaxRequestHeadBytes);
        // Bodies are judged by the route below, never buffered here.
        parser.body_limit(boost::none);
        stream.expires_after(server->options.request_head_timeout);
        auto [read_error, read_bytes] =
            co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
        if (read_error) {
            co_return;
        }
        stream.expires_never();
        RequestHead& head = parser.get();
        const std::string_view target(head.target().data(), head.target().size());
        const std::string_view method_name(head.method_string().data(), head.method_string().size());

        const std::string_view path = target_path(target);
        const std::string_view host = header_text(head, http::field::host);
        if (is_control_path(path) && !host_names_this_machine(host, server->options.allowed_hosts)) {
            log_refusal("web:host", "[Web] Refused a request for host " + std::string(host));
            // Built before the co_await, not as its temporaries (g++ 12).
            auto closing = answer_and_close(stream, plain_text_answer(403, "Forbidden: host not allowed"), head.version());
            co_await std::move(closing);
            co_return;
        }

        const std::string_view origin = header_text(head, http::field::origin);
        const bool origin_permitted = websocket_origin_allowed(origin, host, server->options.allowed_origins);
        const bool preflight = head.method() == http::verb::options &&
                               head.find(http::field::access_control_request_method) != head.end();
        if (!origin_permitted && (preflight || changes_state(head.method()))) {
            log_refusal("web:cors", "[Web] Refused a cross-origin request from " + std::string(origin));
            auto closing = answer_and_close(stream, plain_text_answer(403, "Forbidden: origin not allowed"), head.version());
            co_await std::move(closing);
            co_return;
        }
        // With no Origin there is nothing to permit: not a browser's page.
        const std::string_view permitted_origin = origin_permitted ? origin : std::string_view();

        if (preflight) {
            const HttpAnswer permission = preflight_answer(permitted_origin);
            const bool written = co_await write_answer(stream, permission, head.version(), false);
            (void)written;
            co_return;
        }

        const RouterResult routed = server->router.match(method_from_text(method_name), path);
        const auto* match = std::get_if<RouteMatch>(&routed);
        const Route* route = match ? &route_table()[match->route_index] : nullptr;

        if (route && (route->kind == RouteKind::command_socket || route->kind == RouteKind::preview_socket) &&
            websocket::is_upgrade(head)) {
            auto upgrading = upgrade(stream, head, route->kind, server);
            const After after = co_await std::move(upgrading);
            (void)after;
            co_return;
        }

        // A body is never read: no built handler takes one yet. It is
        // refused by size first, and a connection whose body stays unread
        // is closed after the answer instead of being parsed as a next request.
        const bool has_body = head.chunked() || parser.content_length().value_or(0) > 0;
        const std::size_t limit = route ? body_limit(route->body) : kJsonBodyLimit;
        HttpAnswer answer;
        if (parser.content_length() && *parser.content_length() > limit) {
            answer = plain_text_answer(413, "Failed to buffer the request body: length limit exceeded");
        } else {
            answer = answer_for(head, routed, *server);
        }
        add_cross_origin_headers(answer, permitted_origin);
        const bool keep_alive = head.keep_alive() && !has_body;
        const bool written = co_await write_answer(stream, answer, head.version(), keep_alive);
        if (!written || !keep_alive) {
            boost::system::error_code ignored;
            stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            co_return;
        }
    }
}

}  // namespace webserver
