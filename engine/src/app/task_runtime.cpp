#include "app/task_runtime.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "common/logging.hpp"
#include "common/thread_name.hpp"
#include "app/task_runtime_access.hpp"

namespace engine {
namespace {

enum class RuntimePhase { idle, starting, running, stopping, stopped };

// Which runtime, if any, the current thread works for; lets stop() tell that
// it was called from one of its own workers without reading the worker list,
// which start() may still be filling.
thread_local const void* current_runtime = nullptr;

}  // namespace

struct TaskRuntime::Impl {
    std::size_t worker_count = 0;
    std::string thread_name_prefix;

    // Guards phase, contexts and work_guards. Never held while joining, so a
    // worker that spawns a task cannot deadlock against stop().
    mutable std::mutex mutex;
    RuntimePhase phase = RuntimePhase::idle;
    // One event loop per worker, run by that worker alone. When all workers
    // shared one loop, each command woke a second worker to watch the
    // sockets while the first answered, and the hand-overs cost more than
    // the commands. The server tasks run on the first loop; the connections
    // they accept are spread over all of them (detail::ConnectionLanes).
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_guards;

    // Ends every loop's tasks: the connections' loops first, the server
    // tasks' loop last, so no task outlives a loop its objects belong to.
    void destroy_contexts() {
        while (!contexts.empty()) {
            contexts.pop_back();
        }
    }

    // Serialises the joining part of stop(); two threads joining the same
    // std::thread is undefined behaviour.
    std::mutex join_mutex;
    std::vector<std::thread> workers;

    void run_worker(std::size_t index) {
        std::string name = thread_name_prefix;
        name += '-';
        name += std::to_string(index);
        common::name_current_thread(name);
        current_runtime = this;
        boost::asio::io_context& io = *contexts[index];
        // A task that throws out of its handler must not take the worker,
        // and with it a share of every other task, down with it.
        for (;;) {
            try {
                io.run();
                return;
            } catch (const std::exception& error) {
                std::string message = "[Runtime] Task failed on ";
                message += name;
                message += ": ";
                message += error.what();
                common::log_error(message);
            } catch (...) {
                std::string message = "[Runtime] Task failed on ";
                message += name;
                message += " with an unknown exception";
                common::log_error(message);
            }
        }
    }

    bool on_worker_thread() const { return current_runtime == this; }
};

TaskRuntime::TaskRuntime(std::size_t worker_count, std::string thread_name_prefix) : impl_(std::make_unique<Impl>()) {
    impl_->worker_count = std::max<std::size_t>(worker_count, 1);
    impl_->thread_name_prefix = std::move(thread_name_prefix);
}

TaskRuntime::~TaskRuntime() {
    stop();
    // Only reachable when the last owner was itself a worker, which the
    // engine never does: a worker cannot join itself, and std::thread's
    // destructor would end the process outright.
    std::lock_guard join_lock(impl_->join_mutex);
    for (auto& worker : impl_->workers) {
        if (worker.joinable()) {
            worker.detach();
        }
    }
}

common::Result<void> TaskRuntime::start() {
    std::lock_guard join_lock(impl_->join_mutex);
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->phase == RuntimePhase::running || impl_->phase == RuntimePhase::starting) {
            return common::fail("Failed to start task runtime: it is already running");
        }
        if (impl_->phase != RuntimePhase::idle) {
            return common::fail("Failed to start task runtime: it has been stopped");
        }
        std::vector<boost::asio::io_context::executor_type> lanes;
        for (std::size_t index = 0; index < impl_->worker_count; ++index) {
            // One thread each: the loop takes no lock against a second runner.
            impl_->contexts.push_back(std::make_unique<boost::asio::io_context>(1));
            impl_->work_guards.emplace_back(impl_->contexts.back()->get_executor());
            lanes.push_back(impl_->contexts.back()->get_executor());
        }
        boost::asio::make_service<detail::ConnectionLanes>(*impl_->contexts.front(), std::move(lanes));
        // Not yet running: no task can be spawned, and so no worker can call
        // stop(), until every worker exists.
        impl_->phase = RuntimePhase::starting;
    }
    try {
        impl_->workers.reserve(impl_->worker_count);
        for (std::size_t index = 0; index < impl_->worker_count; ++index) {
            impl_->workers.emplace_back([this, index] { impl_->run_worker(index); });
        }
    } catch (const std::system_error& error) {
        std::string message = "Failed to start task runtime worker ";
        message += std::to_string(impl_->workers.size());
        message += ": ";
        message += error.what();
        {
            std::lock_guard lock(impl_->mutex);
            impl_->phase = RuntimePhase::stopping;
            impl_->work_guards.clear();
            for (auto& context : impl_->contexts) context->stop();
        }
        for (auto& worker : impl_->workers) {
            worker.join();
        }
        std::lock_guard lock(impl_->mutex);
        impl_->destroy_contexts();
        impl_->phase = RuntimePhase::stopped;
        return common::fail(std::move(message));
    }
    std::lock_guard lock(impl_->mutex);
    // A stop() that came in meanwhile has already told the workers to end.
    if (impl_->phase == RuntimePhase::starting) {
        impl_->phase = RuntimePhase::running;
    }
    return {};
}

void TaskRuntime::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->phase == RuntimePhase::idle) {
            impl_->phase = RuntimePhase::stopped;
            return;
        }
        if (impl_->phase == RuntimePhase::stopped) {
            return;
        }
        impl_->phase = RuntimePhase::stopping;
        impl_->work_guards.clear();
        for (auto& context : impl_->contexts) context->stop();
    }
    if (impl_->on_worker_thread()) {
        return;
    }
    std::lock_guard join_lock(impl_->join_mutex);
    for (auto& worker : impl_->workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    std::lock_guard lock(impl_->mutex);
    if (impl_->phase == RuntimePhase::stopping) {
        // Destroying the context destroys the suspended tasks with it; their
        // destructors close the sockets they hold, which is what tells
        // connected peers that the engine has gone.
        impl_->destroy_contexts();
        impl_->phase = RuntimePhase::stopped;
    }
}

bool TaskRuntime::running() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->phase == RuntimePhase::running;
}

std::size_t TaskRuntime::worker_count() const { return impl_->worker_count; }

std::size_t TaskRuntime::default_worker_count() {
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 2);
}

bool detail::RuntimeAccess::spawn_on(TaskRuntime& runtime,
                                     const std::function<void(boost::asio::io_context&)>& spawn) {
    std::lock_guard lock(runtime.impl_->mutex);
    if (runtime.impl_->phase != RuntimePhase::running) {
        return false;
    }
    spawn(*runtime.impl_->contexts.front());
    return true;
}

}  // namespace engine
