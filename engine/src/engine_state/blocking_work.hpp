#pragma once
// One named worker thread for file-system and other blocking work that a
// command starts but does not wait for, so the threads that answer clients
// never block on a disk. Jobs run one at a time in the order posted; a job
// that throws is logged and the next one runs. Destruction runs the jobs
// already posted, then joins the thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "common/owned_thread.hpp"

namespace engine {

class BlockingWork {
public:
    explicit BlockingWork(std::string thread_name);
    BlockingWork(const BlockingWork&) = delete;
    BlockingWork& operator=(const BlockingWork&) = delete;
    ~BlockingWork();

    void post(std::function<void()> job);
    // Jobs posted and not yet finished.
    std::size_t pending() const;

private:
    void run();

    std::string thread_name_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    common::OwnedThread thread_;
};

}  // namespace engine
