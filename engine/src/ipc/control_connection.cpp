#include "ipc/control_connection.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "common/host_address.hpp"
#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/engine_state.hpp"
#include "ipc/event_fanout.hpp"

namespace ipc {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

struct HostPort {
    common::Authority authority;
    std::string port;
};

// A slave engine's "host:port" or "[v6]:port"; the port must be given.
std::optional<HostPort> split_host_port(std::string_view address) {
    auto authority = common::parse_authority(address);
    if (!authority || authority->host.empty() || !authority->port) {
        return std::nullopt;
    }
    std::string port = std::to_string(*authority->port);
    return HostPort{std::move(*authority), std::move(port)};
}

asio::awaitable<void> expire(asio::steady_timer& timer) {
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// ---- relay ----------------------------------------------------------------

asio::awaitable<boost::system::error_code> connect_to(tcp::socket& socket, const std::string& host,
                                                      const std::string& port) {
    tcp::resolver resolver(socket.get_executor());
    auto [resolve_error, endpoints] =
        co_await resolver.async_resolve(host, port, asio::as_tuple(asio::use_awaitable));
    if (resolve_error) {
        co_return resolve_error;
    }
    auto [connect_error, endpoint] =
        co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
    co_return connect_error;
}

asio::awaitable<boost::system::error_code> write_all(tcp::socket& socket, const std::string& text) {
    auto [error, written] =
        co_await asio::async_write(socket, asio::buffer(text), asio::as_tuple(asio::use_awaitable));
    co_return error;
}

asio::awaitable<void> read_one_line(tcp::socket& socket) {
    std::string answer;
    co_await asio::async_read_until(socket, asio::dynamic_buffer(answer, 64 * 1024), '\n',
                                    asio::as_tuple(asio::use_awaitable));
}

// Each step has its own allowance, as the slave may be slow at any of them.
asio::awaitable<common::Result<void>> relay_command_to_slave(std::string text, RelayConfig config) {
    auto executor = co_await asio::this_coro::executor;
    tcp::socket socket(executor);
    const auto target = split_host_port(config.slave_address);
    if (!target) {
        std::string message = "Connect error to ";
        message += config.slave_address;
        message += ": invalid address";
        co_return common::fail(std::move(message));
    }
    {
        asio::steady_timer deadline(executor, config.timeout);
        auto outcome = co_await (connect_to(socket, target->authority.host, target->port) || expire(deadline));
        if (outcome.index() == 1) {
            std::string message = "Connect timeout to ";
            message += config.slave_address;
            co_return common::fail(std::move(message));
        }
        if (const auto error = std::get<0>(outcome)) {
            std::string message = "Connect error to ";
            message += config.slave_address;
            message += ": ";
            message += error.message();
            co_return common::fail(std::move(message));
        }
    }
    std::string line(common::trim_unicode_whitespace(text));
    line += '\n';
    {
        asio::steady_timer deadline(executor, config.timeout);
        auto outcome = co_await (write_all(socket, line) || expire(deadline));
        if (outcome.index() == 1) {
            co_return common::fail("Write timeout");
        }
        if (const auto error = std::get<0>(outcome)) {
            std::string message = "Write error: ";
            message += error.message();
            co_return common::fail(std::move(message));
        }
    }
    // TCP has no flush of its own: the write above completes once the kernel
    // holds the whole line. The answer is awaited but never examined.
    {
        asio::steady_timer deadline(executor, config.timeout);
        co_await (read_one_line(socket) || expire(deadline));
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    co_return common::Result<void>{};
}

// One queue per slave address, drained by one task: commands reach the
// slave in the order the master executed them, which separate concurrent
// connections per command could not promise.
class RelayQueues : public std::enable_shared_from_this<RelayQueues> {
public:
    // Beyond this a dead slave would let the backlog grow without bound.
    static constexpr std::size_t kMaxQueued = 1024;

    RelayQueues(asio::any_io_executor executor, std::string own_host, std::uint16_t own_port)
        : executor_(std::move(executor)), own_host_(std::move(own_host)), own_port_(own_port) {}

    void enqueue(std::string text, RelayConfig config) {
        if (targets_own_listener(config.slave_address)) {
            if (common::should_emit_throttled_log("ipc:relay-self", std::chrono::seconds(10))) {
                std::string message = "[Redundancy] Relay refused: slave address ";
                message += config.slave_address;
                message += " is this engine's own control listener";
                common::log_warn(message);
            }
            return;
        }
        std::string address = config.slave_address;
        bool start_draining = false;
        bool dropped = false;
        {
            std::lock_guard lock(mutex_);
            Queue& queue = queues_[address];
            if (queue.items.size() >= kMaxQueued) {
                dropped = true;
            } else {
                queue.items.push_back(Item{std::move(text), std::move(config)});
                start_draining = !queue.draining;
                queue.draining = true;
            }
        }
        if (dropped) {
            if (common::should_emit_throttled_log("ipc:relay-full", std::chrono::seconds(10))) {
                common::log_warn("[Redundancy] Relay failed: queue to the slave is full; command dropped");
            }
            return;
        }
        // Outside the lock: the drain task may start running at once, on
        // this thread, and takes the lock itself.
        if (start_draining) {
            asio::co_spawn(executor_, drain(shared_from_this(), std::move(address)), asio::detached);
        }
    }

private:
    struct Item {
        std::string text;
        RelayConfig config;
    };
    struct Queue {
        std::deque<Item> items;
        bool draining = false;
    };

    bool targets_own_listener(const std::string& address) const {
        const auto target = split_host_port(address);
        if (!target || target->authority.port != own_port_) {
            return false;
        }
        const std::string host = common::host_key(target->authority);
        return host == own_host_ || common::is_loopback_host(target->authority) || host == "ip6-localhost" ||
               host == "0.0.0.0" || host == "::";
    }

    static asio::awaitable<void> drain(std::shared_ptr<RelayQueues> self, std::string address) {
        for (;;) {
            Item item;
            {
                std::lock_guard lock(self->mutex_);
                Queue& queue = self->queues_[address];
                if (queue.items.empty()) {
                    queue.draining = false;
                    co_return;
                }
                item = std::move(queue.items.front());
                queue.items.pop_front();
            }
            auto sending = relay_command_to_slave(std::move(item.text), std::move(item.config));
            common::Result<void> sent = co_await std::move(sending);
            if (!sent) {
                std::string message = "[Redundancy] Relay failed: ";
                message += sent.error();
                common::log_warn(message);
            }
        }
    }

    asio::any_io_executor executor_;
    std::string own_host_;
    std::uint16_t own_port_;
    std::mutex mutex_;
    std::map<std::string, Queue> queues_;
};

}  // namespace

// Who may hold a connection, and how many bytes of unfinished lines all
// connections together may hold. Shared by every connection of a listener.
class Admissions {
public:
    explicit Admissions(ControlLimits limits) : limits_(limits) {}

    // The refusal text when the peer may not open one more connection.
    std::optional<std::string> admit(const std::string& peer) {
        std::lock_guard lock(mutex_);
        if (open_ >= limits_.max_connections) {
            std::string message = "Failed to accept the control connection: ";
            message += std::to_string(open_);
            message += " connections are open, the most this engine serves";
            return message;
        }
        std::size_t& from_peer = open_by_peer_[peer];
        if (from_peer >= limits_.max_connections_per_peer) {
            std::string message = "Failed to accept the control connection: ";
            message += std::to_string(from_peer);
            message += " connections from ";
            message += peer;
            message += " are open, the most one host may hold";
            return message;
        }
        ++from_peer;
        ++open_;
        return std::nullopt;
    }

    void release(const std::string& peer) {
        std::lock_guard lock(mutex_);
        --open_;
        if (auto found = open_by_peer_.find(peer); found != open_by_peer_.end() && --found->second == 0) {
            open_by_peer_.erase(found);
        }
    }

    // All or nothing: false leaves the total as it was.
    // Takes `bytes` more, or, when they would cross the allowance, gives
    // back `held` (what the refused connection holds) in the same step: two
    // connections reading at once must not both find the total over it
    // because the first to cross has not yet let go of its bytes.
    bool take_bytes_or_release(std::size_t bytes, std::size_t held) {
        std::size_t current = buffered_bytes_.load();
        bool fits = false;
        std::size_t next = 0;
        do {
            fits = bytes <= limits_.max_buffered_bytes && current <= limits_.max_buffered_bytes - bytes;
            next = fits ? current + bytes : current - held;
        } while (!buffered_bytes_.compare_exchange_weak(current, next));
        return fits;
    }

    void give_back_bytes(std::size_t bytes) { buffered_bytes_.fetch_sub(bytes); }

private:
    const ControlLimits limits_;
    std::mutex mutex_;
    std::size_t open_ = 0;
    std::map<std::string, std::size_t> open_by_peer_;
    std::atomic<std::size_t> buffered_bytes_{0};
};

class ControlServer {
public:
    ControlServer(std::shared_ptr<engine::EngineState> state_, asio::any_io_executor executor, std::string bind_host,
                  std::uint16_t bound_port, DispatchFunction dispatch, ControlLimits limits)
        : state(std::move(state_)),
          fanout(state->status.event_tx, state->previews.preview_tx),
          relays(std::make_shared<RelayQueues>(std::move(executor), std::move(bind_host), bound_port)),
          admissions(limits) {
        hooks.dispatch = std::move(dispatch);
        hooks.relay = [relays = relays](std::string text, RelayConfig config) {
            relays->enqueue(std::move(text), std::move(config));
        };
    }

    std::shared_ptr<engine::EngineState> state;
    EventFanout fanout;
    std::shared_ptr<RelayQueues> relays;
    CommandHooks hooks;
    Admissions admissions;
};

std::shared_ptr<ControlServer> make_control_server(std::shared_ptr<engine::EngineState> state,
                                                   asio::any_io_executor executor, std::string bind_host,
                                                   std::uint16_t bound_port, DispatchFunction dispatch,
                                                   ControlLimits limits) {
    return std::make_shared<ControlServer>(std::move(state), std::move(executor), std::move(bind_host), bound_port,
                                           std::move(dispatch), limits);
}

RelayFunction relay_hook(const std::shared_ptr<ControlServer>& server) { return server->hooks.relay; }

namespace {

struct ReadResult {
    boost::system::error_code error;
    std::size_t bytes = 0;
};

// What the socket has, up to the size of `into`, once it has anything. The
// reactor reads it as soon as the socket turns readable, with no separate
// wait to register first (each of which costs a system call per command).
// A wake-up for an event ends the read by cancelling it: the read either
// happened whole or not at all, so no bytes are lost to it.
asio::awaitable<ReadResult> read_available(tcp::socket& socket, std::span<char> into) {
    auto [error, bytes] = co_await socket.async_read_some(asio::buffer(into.data(), into.size()),
                                                          asio::as_tuple(asio::use_awaitable));
    co_return ReadResult{error, bytes};
}

// Where an event's wake-up finds a connection that waits for its socket.
// Touched only on the connection's strand: the read starts and ends there,
// and the wake-up is posted there.
struct SocketWait {
    tcp::socket* waiting = nullptr;  // set only while the connection reads
    bool woken = false;              // the read was ended by an event
};

// Ends the connection's read of its socket, if it is reading, so the loop
// sends the event; one read of the socket alone costs far less than racing
// it against a second awaited source for every command.
std::function<void()> wake_on_strand(asio::any_io_executor strand, std::shared_ptr<SocketWait> wait) {
    return [strand = std::move(strand), wait = std::move(wait)] {
        asio::post(strand, [wait] {
            if (wait->waiting == nullptr) return;
            wait->woken = true;
            boost::system::error_code ignored;
            wait->waiting->cancel(ignored);
        });
    };
}

// A connection's place among the admitted ones, given back when it ends.
class AdmittedPeer {
public:
    AdmittedPeer(Admissions& admissions, std::string peer) : admissions_(admissions), peer_(std::move(peer)) {}
    AdmittedPeer(const AdmittedPeer&) = delete;
    AdmittedPeer& operator=(const AdmittedPeer&) = delete;
    ~AdmittedPeer() { admissions_.release(peer_); }

private:
    Admissions& admissions_;
    std::string peer_;
};

// The bytes of unfinished lines this connection holds against the shared
// total; all of them go back when it ends.
class BufferedBytes {
public:
    explicit BufferedBytes(Admissions& admissions) : admissions_(admissions) {}
    BufferedBytes(const BufferedBytes&) = delete;
    BufferedBytes& operator=(const BufferedBytes&) = delete;
    ~BufferedBytes() { admissions_.give_back_bytes(held_); }

    // False when the bytes would cross the shared allowance; everything this
    // connection held is then already given back.
    bool take(std::size_t bytes) {
        if (!admissions_.take_bytes_or_release(bytes, held_)) {
            held_ = 0;
            return false;
        }
        held_ += bytes;
        return true;
    }
    void give_back(std::size_t bytes) {
        admissions_.give_back_bytes(bytes);
        held_ -= bytes;
    }
    void give_back_all() { give_back(held_); }

private:
    Admissions& admissions_;
    std::size_t held_ = 0;
};

// One client's socket, event outbox and unread bytes, in one heap object so
// the coroutine frame holds a single owner.
struct Connection {
    Connection(std::shared_ptr<ControlServer> server_, tcp::socket socket_, std::string peer)
        : server(std::move(server_)),
          admitted(server->admissions, std::move(peer)),
          socket(std::move(socket_)),
          wait(std::make_shared<SocketWait>()),
          outbox(server->fanout.subscribe(wake_on_strand(socket.get_executor(), wait))),
          buffered(server->admissions) {}
    // A wake-up still queued must not reach the socket once it is gone (a
    // frame destroyed while it reads, at shutdown).
    ~Connection() { wait->waiting = nullptr; }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // First, so it outlives the outbox that its event fan-out serves.
    std::shared_ptr<ControlServer> server;
    AdmittedPeer admitted;
    tcp::socket socket;
    // Shared with wake-ups still queued on the strand when the connection ends.
    std::shared_ptr<SocketWait> wait;
    std::unique_ptr<EventOutbox> outbox;
    std::string pending;
    BufferedBytes buffered;  // pending.size(), less a finished line while it is answered
    std::size_t scanned = 0;  // bytes of `pending` known to hold no line feed
    std::array<char, 64 * 1024> chunk{};

    // Before a refused connection lingers: its bytes go back to the others.
    void drop_pending() {
        buffered.give_back_all();
        pending.clear();
        pending.shrink_to_fit();
        scanned = 0;
    }
};

// What a connection keeps of its line buffer between lines: one read's worth.
constexpr std::size_t kKeptLineCapacity = 64 * 1024;

// The address connections are counted by; an IPv4 peer reaching a dual-stack
// listener counts as itself, not as its mapped IPv6 form.
std::string peer_address(const tcp::socket& socket) {
    boost::system::error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) {
        return {};
    }
    asio::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

std::string line_too_long_reply() {
    std::string message = "Invalid command: line longer than ";
    message += std::to_string(kMaxCommandLineBytes);
    message += " bytes";
    return message;
}

asio::awaitable<void> discard_until_end(tcp::socket& socket) {
    std::array<char, 16 * 1024> sink{};
    for (;;) {
        auto [error, bytes] = co_await socket.async_read_some(asio::buffer(sink), asio::as_tuple(asio::use_awaitable));
        if (error) {
            co_return;
        }
    }
}

// How long a refused client may go on sending before its socket is closed
// under it.
constexpr std::chrono::seconds kRefusalLinger{2};

// One "error" line, then the end of the connection. Closing a socket with
// unread input makes the kernel reset the connection, and a reset can destroy
// the line in flight; so the send side is shut first and whatever the client
// still sends is read and dropped, without being kept, until it closes or the
// linger runs out.
asio::awaitable<void> refuse_connection(tcp::socket& socket, std::string message) {
    auto line = serialize_response_for_client(ErrorResponse{std::move(message), std::nullopt}, std::nullopt);
    if (!line) {
        co_return;
    }
    std::string out = std::move(*line);
    out += '\n';
    boost::system::error_code error = co_await write_all(socket, out);
    if (error) {
        co_return;
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    asio::steady_timer linger(socket.get_executor(), kRefusalLinger);
    auto draining = discard_until_end(socket) || expire(linger);
    co_await std::move(draining);
}

// Sends a whole text on a socket in non-blocking mode: at once while the
// kernel takes it, which a reply to a small command nearly always is, and
// through the reactor only for what it does not take. Each await costs a
// trip through the task scheduler, as much as the command itself.
asio::awaitable<boost::system::error_code> send_now_or_later(tcp::socket& socket, std::string_view text) {
    boost::system::error_code error;
    const std::size_t sent = socket.write_some(asio::buffer(text), error);
    if (!error && sent == text.size()) {
        co_return error;
    }
    if (error && error != asio::error::would_block && error != asio::error::try_again) {
        co_return error;
    }
    const std::size_t taken = error ? 0 : sent;
    auto [rest_error, rest_sent] = co_await asio::async_write(socket, asio::buffer(text.substr(taken)),
                                                              asio::as_tuple(asio::use_awaitable));
    co_return rest_error;
}

// Answers one line; false ends the connection.
asio::awaitable<bool> answer_line(tcp::socket& socket, std::string_view line, ControlServer& server) {
    // Bytes that are not UTF-8 cannot be a command and could not be echoed in
    // an error text either.
    if (!common::is_valid_utf8(line)) {
        co_return false;
    }
    const AnsweredCommand answered = handle_command_line(line, *server.state, server.hooks);
    auto text = serialize_response_for_client(answered.reply, answered.message_id);
    if (!text) {
        co_return false;
    }
    std::string out = std::move(*text);
    out += '\n';
    boost::system::error_code error = co_await send_now_or_later(socket, out);
    co_return !error;
}

}  // namespace

// Every co_await below stands alone in its own statement: g++ 12 can destroy
// a frame's objects twice when a frame suspended inside a condition or a
// declaration is destroyed (as the runtime does at shutdown).
asio::awaitable<void> serve_control_connection(tcp::socket socket, std::shared_ptr<ControlServer> server) {
    std::string peer = peer_address(socket);
    std::optional<std::string> refusal = server->admissions.admit(peer);
    if (refusal) {
        auto refusing = refuse_connection(socket, std::move(*refusal));
        co_await std::move(refusing);
        co_return;
    }
    auto connection = std::make_unique<Connection>(std::move(server), std::move(socket), std::move(peer));
    boost::system::error_code ignored;
    connection->socket.set_option(tcp::no_delay(true), ignored);
    // Replies are first written straight away; a write that would wait must
    // return at once and leave the rest to the reactor.
    connection->socket.non_blocking(true, ignored);
    bool open = true;
    while (open) {
        auto event_line = connection->outbox->pop();
        if (event_line) {
            boost::system::error_code error = co_await write_all(connection->socket, **event_line);
            open = !error;
            continue;
        }
        const auto newline = connection->pending.find('\n', connection->scanned);
        if (newline != std::string::npos) {
            // Answered where it lies, without a copy of its own; nothing
            // else touches the buffer until the answer is sent. A finished
            // line no longer counts against the allowance for unfinished ones.
            const std::string_view line(connection->pending.data(), newline);
            connection->buffered.give_back(newline + 1);
            bool answered = co_await answer_line(connection->socket, line, *connection->server);
            open = answered;
            connection->pending.erase(0, newline + 1);
            connection->scanned = 0;
            // A document of many megabytes must not leave its capacity
            // behind: the shared allowance counts bytes held, not capacity.
            if (connection->pending.capacity() > kKeptLineCapacity &&
                connection->pending.capacity() > 2 * connection->pending.size()) {
                connection->pending.shrink_to_fit();
            }
            continue;
        }
        connection->scanned = connection->pending.size();
        if (connection->pending.size() > kMaxCommandLineBytes) {
            connection->drop_pending();
            auto refusing = refuse_connection(connection->socket, line_too_long_reply());
            co_await std::move(refusing);
            open = false;
            continue;
        }
        // The outbox was found empty above, so an event from now on wakes
        // this read.
        connection->wait->waiting = &connection->socket;
        connection->wait->woken = false;
        const ReadResult got = co_await read_available(connection->socket, connection->chunk);
        connection->wait->waiting = nullptr;
        if (got.error == asio::error::operation_aborted && connection->wait->woken) {
            continue;
        }
        if (got.error) {
            // A last line without its line feed is still a command.
            if (got.error == asio::error::eof && !connection->pending.empty()) {
                std::string line = std::move(connection->pending);
                connection->buffered.give_back(line.size());
                connection->pending.clear();
                bool answered = co_await answer_line(connection->socket, line, *connection->server);
                (void)answered;
            }
            open = false;
            continue;
        }
        const std::size_t bytes = got.bytes;
        // The newest bytes that would take all connections past their
        // shared allowance end this connection, as an over-long line would.
        if (!connection->buffered.take(bytes)) {
            connection->drop_pending();
            auto refusing = refuse_connection(connection->socket, line_too_long_reply());
            co_await std::move(refusing);
            open = false;
            continue;
        }
        connection->pending.append(connection->chunk.data(), bytes);
    }
}

}  // namespace ipc
