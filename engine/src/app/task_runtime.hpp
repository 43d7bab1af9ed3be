#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/result.hpp"

// The engine's asynchronous task runtime: the server tasks and every
// connection they accept run on its worker threads, each worker running an
// event loop of its own; a connection stays on one worker. It is started and
// stopped explicitly so the start-up decides when the workers exist, and so
// that shutdown can join every worker instead of leaving them to the process
// exit.
namespace engine {

namespace detail {
struct RuntimeAccess;
}

class TaskRuntime {
public:
    // Thread names are cut to the 15 bytes Linux keeps, so a prefix longer
    // than about 12 bytes loses the worker index.
    explicit TaskRuntime(std::size_t worker_count = default_worker_count(),
                         std::string thread_name_prefix = "ov-worker");
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;
    // Stops and joins, as stop() does.
    ~TaskRuntime();

    // Starts the worker threads. A runtime starts once: after stop() it stays
    // stopped, because the tasks it held have been destroyed.
    common::Result<void> start();

    // Ends every task (their sockets close, so peers see the connection end)
    // and joins every worker. Safe to call more than once and from several
    // threads. Called on one of the runtime's own workers it only asks the
    // workers to stop, since a thread cannot join itself; the destructor or a
    // later call from outside completes the join.
    void stop();

    bool running() const;
    std::size_t worker_count() const;

    // One worker per hardware thread, at least two, so a task that blocks
    // briefly holds up only the connections on its worker, never all.
    static std::size_t default_worker_count();

private:
    friend struct detail::RuntimeAccess;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
