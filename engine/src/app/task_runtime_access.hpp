#pragma once

// Internal to the engine module: the only place outside task_runtime.cpp that
// sees the runtime's Asio context. Kept out of task_runtime.hpp so that the
// many files including the runtime do not compile Asio.

#include <functional>

#include <boost/asio/io_context.hpp>

#include "app/task_runtime.hpp"

namespace engine::detail {

struct RuntimeAccess {
    // Runs spawn with the context under the runtime's lock, so the context
    // cannot be torn down by a concurrent stop() while a task is being
    // handed to it. Answers false, without calling spawn, once the runtime is
    // not running.
    static bool spawn_on(TaskRuntime& runtime, const std::function<void(boost::asio::io_context&)>& spawn);
};

}  // namespace engine::detail
