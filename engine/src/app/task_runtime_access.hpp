#pragma once

// Internal to the engine module: the only place outside task_runtime.cpp that
// sees the runtime's Asio context. Kept out of task_runtime.hpp so that the
// many files including the runtime do not compile Asio.

#include <atomic>
#include <functional>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "app/task_runtime.hpp"

namespace engine::detail {

// The event loops a listener hands its connections to, each in turn; kept
// as a service of the loop the listeners run on. Every loop is run by one
// worker alone, so a connection's reads, answers and writes stay on one
// thread and no worker wakes another to go on with a command.
class ConnectionLanes : public boost::asio::execution_context::service {
public:
    using key_type = ConnectionLanes;
    static inline boost::asio::execution_context::id id;

    // None: a loop outside the runtime keeps its connections itself.
    explicit ConnectionLanes(boost::asio::execution_context& owner) : boost::asio::execution_context::service(owner) {}
    ConnectionLanes(boost::asio::execution_context& owner, std::vector<boost::asio::io_context::executor_type> lanes)
        : boost::asio::execution_context::service(owner), lanes_(std::move(lanes)) {}

    bool empty() const { return lanes_.empty(); }
    // Not to be called when empty.
    boost::asio::io_context::executor_type next() {
        return lanes_[next_.fetch_add(1, std::memory_order_relaxed) % lanes_.size()];
    }

private:
    void shutdown() override {}

    std::vector<boost::asio::io_context::executor_type> lanes_;
    std::atomic<std::size_t> next_{0};
};

struct RuntimeAccess {
    // Runs spawn with the context under the runtime's lock, so the context
    // cannot be torn down by a concurrent stop() while a task is being
    // handed to it. Answers false, without calling spawn, once the runtime is
    // not running.
    static bool spawn_on(TaskRuntime& runtime, const std::function<void(boost::asio::io_context&)>& spawn);
};

}  // namespace engine::detail
