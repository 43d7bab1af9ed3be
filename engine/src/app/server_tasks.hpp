#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/task_runtime.hpp"
#include "config/startup_switches.hpp"
#include "ipc/command_line.hpp"
#include "ipc/control_limits.hpp"

// The two long-running server tasks the start-up spawns on the task runtime
// and never awaits: the control server on the --socket address and the web
// server on the start-up's web bind address. A server that cannot bind ends its
// own task; the engine runs on without it.
namespace engine {

struct EngineState;

// What one server task has reached, readable from any thread. The start-up
// uses it to log the bound port; tests use it to wait for readiness with a
// bounded deadline instead of sleeping.
class ServerTaskStatus {
public:
    enum class Phase { starting, listening, ended };

    Phase phase() const;
    // Set once the listener is bound; kept after the task ends, so a port of
    // 0 in the address can still be read back.
    std::optional<std::uint16_t> bound_port() const;
    // Why the task ended without serving (bind or resolve failure).
    std::optional<std::string> failure() const;
    std::size_t open_connections() const;

    // Wait at most timeout for the task to leave `starting` (or to end);
    // answers the phase reached.
    Phase wait_until_settled(std::chrono::milliseconds timeout) const;
    bool wait_until_ended(std::chrono::milliseconds timeout) const;
    bool wait_for_open_connections(std::size_t count, std::chrono::milliseconds timeout) const;

    // Written by the task itself.
    void mark_listening(std::uint16_t port);
    void mark_failed(std::string error);
    void mark_ended();
    void connection_opened();
    void connection_closed();

    // The control listener's relay to a slave engine, once it listens; the
    // web server's command socket relays through it.
    void set_relay(ipc::RelayFunction relay);
    ipc::RelayFunction relay() const;

private:
    template <class Predicate>
    bool wait_for(std::chrono::milliseconds timeout, Predicate predicate) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Phase phase_ = Phase::starting;
    std::optional<std::uint16_t> bound_port_;
    std::optional<std::string> failure_;
    std::size_t open_connections_ = 0;
    ipc::RelayFunction relay_;
};

// Binds socket_address ("host:port", exactly as --socket gave it) and accepts
// control clients until the runtime stops. Each client is held until it
// closes or the runtime stops; the command protocol is not spoken yet. A bind
// failure is logged once and ends the task. Answers a status that has already
// ended when the runtime is not running.
std::shared_ptr<ServerTaskStatus> spawn_control_server_task(TaskRuntime& runtime, std::string socket_address);

// The same listener speaking the control protocol: one JSON command per line,
// one reply line each, every engine event pushed to every client. A listener
// bound beyond loopback is logged as a warning (the protocol has no
// authentication); a client beyond the limits (connections in all and per
// peer address, bytes of unfinished lines) is sent one error line and closed.
// dispatch replaces the engine's dispatcher (tests); empty means
// ipc::execute_command. limits: the engine's own unless a test needs less.
std::shared_ptr<ServerTaskStatus> spawn_control_server_task(TaskRuntime& runtime, std::string socket_address,
                                                            std::shared_ptr<EngineState> state,
                                                            ipc::DispatchFunction dispatch = {},
                                                            ipc::ControlLimits limits = {});

// Binds bind_address and answers every HTTP request with 503 Service
// Unavailable until the routes exist, so a launcher polling the address sees
// a live server rather than a refused connection. A bind failure is logged
// with the two "[Web]" error lines and ends the task. A client that has not
// sent a whole request head within request_head_timeout is dropped.
std::shared_ptr<ServerTaskStatus> spawn_web_server_task(
    TaskRuntime& runtime, std::string bind_address,
    std::chrono::milliseconds request_head_timeout = std::chrono::seconds(10));

// The web server: the route table, "/ws" and "/ws/h264" and the embedded
// browser application (webserver/web_server.hpp) on web.bind_address, with
// the same bind failure lines. WebSocket pages of other origins are refused
// unless web.allowed_origins lists them. dispatch replaces the engine's
// dispatcher (tests); empty means ipc::execute_command.
// relay_from: the control server's status, whose relay the command socket
// shares; none relays nothing.
std::shared_ptr<ServerTaskStatus> spawn_web_server_task(TaskRuntime& runtime, const WebSwitches& web,
                                                        std::shared_ptr<EngineState> state,
                                                        ipc::DispatchFunction dispatch = {},
                                                        std::shared_ptr<const ServerTaskStatus> relay_from = {});

}  // namespace engine
