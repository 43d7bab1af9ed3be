#pragma once
// A thread with a name and an owner. It starts named (cut to what Linux
// keeps), its body runs inside a catch that logs what escaped under the
// thread's name instead of ending the process, and whoever holds it joins it:
// destroying it asks the body to stop through its StopToken, then waits.
#include <atomic>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "common/thread_name.hpp"

namespace common {

// Runs body as a thread's whole work: what escapes it is logged with the
// thread's name and swallowed, so one failing thread does not end the process.
void run_guarded(const std::string& thread_name, const std::function<void()>& body);

// What a body polls to learn that its owner asked it to stop. Our own rather
// than std::stop_token, which the libc++ of the fuzzing build does not have.
class StopToken {
public:
    StopToken() = default;
    explicit StopToken(std::shared_ptr<const std::atomic<bool>> stopped) : stopped_(std::move(stopped)) {}
    bool stop_requested() const { return stopped_ && stopped_->load(std::memory_order_acquire); }

private:
    std::shared_ptr<const std::atomic<bool>> stopped_;
};

class OwnedThread {
public:
    OwnedThread() = default;
    // Starts the thread at once; throws std::system_error when the system
    // cannot start one, as std::thread does. The body takes a StopToken
    // when it stops on request, or nothing when it stops by other means (a
    // closed queue, a flag of its own).
    template <class Body>
        requires(std::invocable<Body&, StopToken> || std::invocable<Body&>)
    OwnedThread(std::string name, Body body) : name_(std::move(name)) {
        thread_ = std::thread([name = name_, body = std::move(body), stop = stop_token()]() mutable {
            name_current_thread(name);
            run_guarded(name, [&] {
                if constexpr (std::invocable<Body&, StopToken>) {
                    body(std::move(stop));
                } else {
                    body();
                }
            });
        });
    }

    ~OwnedThread();
    OwnedThread(OwnedThread&&) noexcept = default;
    // The thread held before is stopped and joined first.
    OwnedThread& operator=(OwnedThread&& other) noexcept;
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Only sets the flag: a body waiting on something of its own (a
    // condition variable) must be woken by its owner as well.
    void request_stop() {
        if (stopped_) stopped_->store(true, std::memory_order_release);
    }
    StopToken stop_token() const { return StopToken(stopped_); }
    bool joinable() const { return thread_.joinable(); }
    // Waits for the body to return; does nothing once joined or when empty.
    void join();
    const std::string& name() const { return name_; }

    // Leaves a thread that did not stop within its owner's bound to end with
    // the process. Only a shutdown that must not hang may do this.
    void abandon();

private:
    std::string name_;
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;  // last: started after the name and the flag are set
};

}  // namespace common
