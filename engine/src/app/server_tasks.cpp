#include "app/server_tasks.hpp"

#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "common/logging.hpp"
#include "app/bind_address.hpp"
#include "app/task_runtime_access.hpp"
#include "ipc/control_connection.hpp"
#include "webserver/web_server.hpp"

namespace engine {

namespace asio = boost::asio;
using asio::ip::tcp;

// ---- ServerTaskStatus ------------------------------------------------------

template <class Predicate>
bool ServerTaskStatus::wait_for(std::chrono::milliseconds timeout, Predicate predicate) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, predicate);
}

ServerTaskStatus::Phase ServerTaskStatus::phase() const {
    std::lock_guard lock(mutex_);
    return phase_;
}

std::optional<std::uint16_t> ServerTaskStatus::bound_port() const {
    std::lock_guard lock(mutex_);
    return bound_port_;
}

std::optional<std::string> ServerTaskStatus::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::size_t ServerTaskStatus::open_connections() const {
    std::lock_guard lock(mutex_);
    return open_connections_;
}

ServerTaskStatus::Phase ServerTaskStatus::wait_until_settled(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return phase_ != Phase::starting; });
    return phase_;
}

bool ServerTaskStatus::wait_until_ended(std::chrono::milliseconds timeout) const {
    return wait_for(timeout, [this] { return phase_ == Phase::ended; });
}

bool ServerTaskStatus::wait_for_open_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_for(timeout, [this, count] { return open_connections_ == count; });
}

void ServerTaskStatus::set_relay(ipc::RelayFunction relay) {
    std::lock_guard lock(mutex_);
    relay_ = std::move(relay);
}

ipc::RelayFunction ServerTaskStatus::relay() const {
    std::lock_guard lock(mutex_);
    return relay_;
}

void ServerTaskStatus::mark_listening(std::uint16_t port) {
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::starting) {
            phase_ = Phase::listening;
        }
        bound_port_ = port;
    }
    changed_.notify_all();
}

void ServerTaskStatus::mark_failed(std::string error) {
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(error);
    }
    changed_.notify_all();
}

void ServerTaskStatus::mark_ended() {
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::ended;
    }
    changed_.notify_all();
}

void ServerTaskStatus::connection_opened() {
    {
        std::lock_guard lock(mutex_);
        ++open_connections_;
    }
    changed_.notify_all();
}

void ServerTaskStatus::connection_closed() {
    {
        std::lock_guard lock(mutex_);
        --open_connections_;
    }
    changed_.notify_all();
}

namespace {

// ---- shared plumbing ------------------------------------------------------

// A task can end by returning, by throwing, or by having its frame destroyed
// when the runtime stops; the status must say "ended" in every case.
struct EndsTaskOnExit {
    std::shared_ptr<ServerTaskStatus> status;
    ~EndsTaskOnExit() { status->mark_ended(); }
};

struct CountsConnection {
    std::shared_ptr<ServerTaskStatus> status;
    explicit CountsConnection(std::shared_ptr<ServerTaskStatus> counted) : status(std::move(counted)) {
        status->connection_opened();
    }
    CountsConnection(const CountsConnection&) = delete;
    CountsConnection& operator=(const CountsConnection&) = delete;
    ~CountsConnection() { status->connection_closed(); }
};

// A task that throws would otherwise vanish without a trace: co_spawn hands
// the exception to the completion handler and nowhere else.
auto log_task_exception(std::string task_name) {
    return [task_name = std::move(task_name)](std::exception_ptr failure) {
        if (!failure) {
            return;
        }
        std::string message = "[Runtime] ";
        message += task_name;
        message += " failed: ";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            message += error.what();
        } catch (...) {
            message += "unknown exception";
        }
        common::log_error(message);
    };
}

std::string bind_failure(std::string_view address, std::string_view step, const boost::system::error_code& error) {
    std::string message = "Failed to ";
    message += step;
    message += ' ';
    message += address;
    message += ": ";
    message += error.message();
    return message;
}

// Resolves the host (names too, as "localhost:9000" is a fair --socket) and
// binds the first address that accepts, as a listener with address reuse so
// a restart is not refused while old connections sit in TIME_WAIT.
asio::awaitable<common::Result<tcp::acceptor>> open_listener(std::string_view address) {
    auto parsed = parse_bind_address(address);
    if (!parsed) {
        co_return common::fail(std::move(parsed.error()));
    }
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto [resolve_error, endpoints] =
        co_await resolver.async_resolve(parsed->host, std::to_string(parsed->port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service,
                                        asio::as_tuple(asio::use_awaitable));
    if (resolve_error) {
        co_return common::fail(bind_failure(address, "resolve", resolve_error));
    }
    boost::system::error_code last_error = asio::error::host_not_found;
    for (const auto& entry : endpoints) {
        tcp::acceptor acceptor(executor);
        boost::system::error_code error;
        acceptor.open(entry.endpoint().protocol(), error);
        if (!error) {
            acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        }
        if (!error) {
            acceptor.bind(entry.endpoint(), error);
        }
        if (!error) {
            acceptor.listen(asio::socket_base::max_listen_connections, error);
        }
        if (!error) {
            co_return acceptor;
        }
        last_error = error;
    }
    co_return common::fail(bind_failure(address, "bind", last_error));
}

// Accepts until the acceptor is closed or the runtime stops. Errors such as
// running out of file descriptors are retried after a pause instead of
// ending the server, and are logged at most once a second. Each client runs
// on one of the runtime's event loops, each in turn, which one worker runs
// alone: its task's socket and wake-ups complete one at a time, and its
// commands are answered where they are read. The socket is accepted on the
// listener's own loop and then handed to the client's, so no pending accept
// holds an object of another loop when the runtime ends them one by one.
template <class ServeClient>
asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, std::shared_ptr<ServerTaskStatus> status,
                                  std::string_view server_name, ServeClient serve_client) {
    auto executor = co_await asio::this_coro::executor;
    asio::execution_context& context = asio::query(executor, asio::execution::context);
    detail::ConnectionLanes& lanes = asio::use_service<detail::ConnectionLanes>(context);
    for (;;) {
        auto [error, accepted] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        if (error == asio::error::operation_aborted || !acceptor.is_open()) {
            co_return;
        }
        std::optional<tcp::socket> client;
        if (!error) {
            const tcp::endpoint local = accepted.local_endpoint(error);
            if (!error && !lanes.empty()) {
                client.emplace(lanes.next());
                const auto descriptor = accepted.release(error);
                if (!error) client->assign(local.protocol(), descriptor, error);
            } else if (!error) {
                client.emplace(asio::make_strand(executor));
                client->assign(local.protocol(), accepted.release(error), error);
            }
        }
        if (error) {
            std::string key = "accept:";
            key += server_name;
            if (common::should_emit_throttled_log(key, std::chrono::seconds(1))) {
                std::string message = "[";
                message += server_name;
                message += "] Failed to accept a connection: ";
                message += error.message();
                common::log_warn(message);
            }
            asio::steady_timer pause(executor, std::chrono::milliseconds(100));
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        std::string task_name(server_name);
        task_name += " client";
        tcp::socket socket(std::move(*client));
        auto client_executor = socket.get_executor();
        asio::co_spawn(client_executor, serve_client(std::move(socket), status),
                       log_task_exception(std::move(task_name)));
    }
}

// ---- control server -------------------------------------------------------

// The seam for the command protocol: for now a client is held, and what it
// sends is read and dropped so its writes never block, until it closes.
asio::awaitable<void> serve_control_client(tcp::socket socket, std::shared_ptr<ServerTaskStatus> status) {
    CountsConnection counted(std::move(status));
    std::array<char, 4096> buffer{};
    for (;;) {
        auto [error, bytes_read] =
            co_await socket.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
        if (error) {
            co_return;
        }
    }
}

// Silence here would leave an operator no way to learn why the launcher
// cannot reach the engine, so a failed bind is logged as an error.
void fail_control_server(const std::string& address, std::string cause, ServerTaskStatus& status) {
    std::string message = "[IPC] Control server failed on ";
    message += address;
    message += ": ";
    message += cause;
    common::log_error(message);
    status.mark_failed(std::move(cause));
}

asio::awaitable<void> run_control_server(std::string address, std::shared_ptr<ServerTaskStatus> status) {
    EndsTaskOnExit ends{status};
    auto listener = co_await open_listener(address);
    if (!listener) {
        fail_control_server(address, std::move(listener.error()), *status);
        co_return;
    }
    status->mark_listening(listener->local_endpoint().port());
    co_await accept_loop(*listener, status, "IPC", serve_control_client);
}

asio::awaitable<void> serve_protocol_client(tcp::socket socket, std::shared_ptr<ServerTaskStatus> status,
                                            std::shared_ptr<ipc::ControlServer> server) {
    CountsConnection counted(std::move(status));
    auto serving = ipc::serve_control_connection(std::move(socket), std::move(server));
    co_await std::move(serving);
}

asio::awaitable<void> run_protocol_control_server(std::string address, std::shared_ptr<ServerTaskStatus> status,
                                                 std::shared_ptr<EngineState> state,
                                                 ipc::DispatchFunction dispatch, ipc::ControlLimits limits) {
    EndsTaskOnExit ends{status};
    auto listener = co_await open_listener(address);
    if (!listener) {
        fail_control_server(address, std::move(listener.error()), *status);
        co_return;
    }
    const auto local = listener->local_endpoint();
    if (!local.address().is_loopback()) {
        std::string message = "[IPC] Control server listens on ";
        message += address;
        message += ", beyond this machine: any host that reaches it can control the engine without authentication";
        common::log_warn(message);
    }
    // Each value in its own statement: g++ 12 mishandles temporaries of a
    // full-expression that also holds a co_await.
    auto executor = co_await asio::this_coro::executor;
    std::string bind_host;
    if (auto parsed = parse_bind_address(address)) {
        bind_host = parsed->host;
    }
    auto server =
        ipc::make_control_server(std::move(state), executor, std::move(bind_host), local.port(), std::move(dispatch),
                                 limits);
    status->set_relay(ipc::relay_hook(server));
    status->mark_listening(local.port());
    // A plain lambda around a named coroutine: a coroutine lambda's captures
    // live in the closure, which the accept loop does not keep alive.
    // Built before the co_await, not as its temporaries: g++ 12 destroys
    // the temporaries of an awaited full-expression a second time when the
    // runtime destroys the suspended frame at shutdown.
    auto accepting = accept_loop(*listener, status, "IPC",
                                 [server](tcp::socket socket, std::shared_ptr<ServerTaskStatus> client_status) {
                                     return serve_protocol_client(std::move(socket), std::move(client_status), server);
                                 });
    co_await std::move(accepting);
}

// ---- web server -----------------------------------------------------------

// Enough for any browser's request head; a client sending more is not a
// browser and is answered and dropped rather than buffered without bound.
constexpr std::size_t max_request_head_bytes = 16 * 1024;

constexpr std::string_view not_ready_response =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 32\r\n"
    "Connection: close\r\n"
    "\r\n"
    "Orvane web server is not ready.\n";

// Both halves of the race below answer instead of throwing: the "||" of
// Asio's operators waits for the first half that succeeds, so a read failing
// by throwing would leave the client waiting out the whole deadline.
asio::awaitable<bool> read_request_head(tcp::socket& socket, std::string& head) {
    auto [error, head_bytes] =
        co_await asio::async_read_until(socket, asio::dynamic_buffer(head, max_request_head_bytes), "\r\n\r\n",
                                        asio::as_tuple(asio::use_awaitable));
    // not_found: the head outgrew the limit; it is answered all the same.
    co_return !error || error == asio::error::not_found;
}

asio::awaitable<void> expire(asio::steady_timer& timer) {
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> serve_web_client(tcp::socket socket, std::shared_ptr<ServerTaskStatus> status,
                                       std::chrono::milliseconds head_timeout) {
    using namespace asio::experimental::awaitable_operators;
    CountsConnection counted(std::move(status));
    // The head is read before answering: closing a socket with unread input
    // makes the kernel send a reset, which can destroy the answer in flight.
    // A client that never finishes its head is dropped at the deadline, so
    // idle connections cannot pile up.
    std::string head;
    asio::steady_timer deadline(co_await asio::this_coro::executor, head_timeout);
    const auto outcome = co_await (read_request_head(socket, head) || expire(deadline));
    if (outcome.index() != 0 || !std::get<0>(outcome)) {
        co_return;
    }
    auto [write_error, written] = co_await asio::async_write(
        socket, asio::buffer(not_ready_response.data(), not_ready_response.size()), asio::as_tuple(asio::use_awaitable));
    if (!write_error) {
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
    }
}

void fail_web_server(const std::string& address, std::string cause, ServerTaskStatus& status) {
    std::string failed = "[Web] Embedded web server failed on ";
    failed += address;
    failed += ": ";
    failed += cause;
    common::log_error(failed);
    common::log_error("[Web] Port may be in use. Free it or override with env OV_WEB_PORT (and optional OV_WEB_HOST).");
    status.mark_failed(std::move(cause));
}

asio::awaitable<void> run_web_server(std::string address, std::shared_ptr<ServerTaskStatus> status,
                                     std::chrono::milliseconds head_timeout) {
    EndsTaskOnExit ends{status};
    auto listener = co_await open_listener(address);
    if (!listener) {
        fail_web_server(address, std::move(listener.error()), *status);
        co_return;
    }
    status->mark_listening(listener->local_endpoint().port());
    co_await accept_loop(*listener, status, "Web",
                         [head_timeout](tcp::socket socket, std::shared_ptr<ServerTaskStatus> client_status) {
                             return serve_web_client(std::move(socket), std::move(client_status), head_timeout);
                         });
}

asio::awaitable<void> serve_routed_web_client(tcp::socket socket, std::shared_ptr<ServerTaskStatus> status,
                                              std::shared_ptr<webserver::WebServer> server) {
    CountsConnection counted(std::move(status));
    auto serving = webserver::serve_http_connection(std::move(socket), std::move(server));
    co_await std::move(serving);
}

asio::awaitable<void> run_routed_web_server(std::string address, std::shared_ptr<ServerTaskStatus> status,
                                            std::shared_ptr<EngineState> state, webserver::WebServerOptions options) {
    EndsTaskOnExit ends{status};
    auto listener = co_await open_listener(address);
    if (!listener) {
        fail_web_server(address, std::move(listener.error()), *status);
        co_return;
    }
    options.listening_port = listener->local_endpoint().port();
    auto server = webserver::make_web_server(std::move(state), std::move(options));
    status->mark_listening(listener->local_endpoint().port());
    // Built before the co_await, as for the control server above.
    auto accepting = accept_loop(*listener, status, "Web",
                                 [server](tcp::socket socket, std::shared_ptr<ServerTaskStatus> client_status) {
                                     return serve_routed_web_client(std::move(socket), std::move(client_status),
                                                                    server);
                                 });
    co_await std::move(accepting);
}

template <class Body>
std::shared_ptr<ServerTaskStatus> spawn_server(TaskRuntime& runtime, std::string address, std::string task_name,
                                               Body body) {
    auto status = std::make_shared<ServerTaskStatus>();
    const bool spawned = detail::RuntimeAccess::spawn_on(runtime, [&](asio::io_context& context) {
        asio::co_spawn(context, body(std::move(address), status), log_task_exception(task_name));
    });
    if (!spawned) {
        std::string message = "Failed to start ";
        message += task_name;
        message += ": the task runtime is not running";
        status->mark_failed(std::move(message));
        status->mark_ended();
    }
    return status;
}

}  // namespace

std::shared_ptr<ServerTaskStatus> spawn_control_server_task(TaskRuntime& runtime, std::string socket_address) {
    return spawn_server(runtime, std::move(socket_address), "control server", run_control_server);
}

std::shared_ptr<ServerTaskStatus> spawn_control_server_task(TaskRuntime& runtime, std::string socket_address,
                                                            std::shared_ptr<EngineState> state,
                                                            ipc::DispatchFunction dispatch,
                                                            ipc::ControlLimits limits) {
    return spawn_server(runtime, std::move(socket_address), "control server",
                        [state = std::move(state), dispatch = std::move(dispatch), limits](
                            std::string address, std::shared_ptr<ServerTaskStatus> status) {
                            return run_protocol_control_server(std::move(address), std::move(status), state, dispatch,
                                                               limits);
                        });
}

std::shared_ptr<ServerTaskStatus> spawn_web_server_task(TaskRuntime& runtime, std::string bind_address,
                                                        std::chrono::milliseconds request_head_timeout) {
    return spawn_server(runtime, std::move(bind_address), "web server",
                        [request_head_timeout](std::string address, std::shared_ptr<ServerTaskStatus> status) {
                            return run_web_server(std::move(address), std::move(status), request_head_timeout);
                        });
}

std::shared_ptr<ServerTaskStatus> spawn_web_server_task(TaskRuntime& runtime, const WebSwitches& web,
                                                        std::shared_ptr<EngineState> state,
                                                        ipc::DispatchFunction dispatch,
                                                        std::shared_ptr<const ServerTaskStatus> relay_from) {
    webserver::WebServerOptions options;
    options.allowed_origins = web.allowed_origins;
    options.allowed_hosts = webserver::allowed_hosts_from(web.allowed_hosts);
    options.dispatch = std::move(dispatch);
    if (relay_from) {
        // Looked up per command: the control listener may bind after this.
        options.relay = [relay_from](std::string text, ipc::RelayConfig config) {
            if (auto relay = relay_from->relay()) relay(std::move(text), std::move(config));
        };
    }
    return spawn_server(runtime, web.bind_address, "web server",
                        [state = std::move(state), options = std::move(options)](
                            std::string address, std::shared_ptr<ServerTaskStatus> status) {
                            return run_routed_web_server(std::move(address), std::move(status), state, options);
                        });
}

}  // namespace engine
