#include "common/owned_thread.hpp"

#include <exception>

#include "common/logging.hpp"

namespace common {

void run_guarded(const std::string& thread_name, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        log_error("[Thread] '" + thread_name + "' stopped on an uncaught error: " + error.what());
    } catch (...) {
        log_error("[Thread] '" + thread_name + "' stopped on an uncaught error of unknown type");
    }
}

OwnedThread::~OwnedThread() {
    request_stop();
    join();
}

OwnedThread& OwnedThread::operator=(OwnedThread&& other) noexcept {
    if (this != &other) {
        request_stop();
        join();
        name_ = std::move(other.name_);
        stopped_ = std::move(other.stopped_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void OwnedThread::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void OwnedThread::abandon() {
    if (thread_.joinable()) {
        thread_.detach();
    }
}

}  // namespace common
