#include "engine_state/blocking_work.hpp"

#include <exception>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"

namespace engine {

BlockingWork::BlockingWork(std::string thread_name) : thread_name_(std::move(thread_name)) {
    thread_ = common::OwnedThread(thread_name_, [this] { run(); });
}

BlockingWork::~BlockingWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BlockingWork::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

std::size_t BlockingWork::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + running_;
}

void BlockingWork::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
        }
        try {
            job();
        } catch (const std::exception& error) {
            std::string line = "[Engine] Background job failed: ";
            line.append(error.what());
            common::log_error(line);
        } catch (...) {
            common::log_error("[Engine] Background job failed with an unknown exception");
        }
        std::lock_guard lock(mutex_);
        --running_;
    }
}

}  // namespace engine
