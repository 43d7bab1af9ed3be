#pragma once
// A thread with a name and an owner. It starts named (cut to what Linux
// keeps), its body runs inside a catch that logs what escaped under the
// thread's name instead of ending the process, and whoever holds it joins it:
// destroying it asks the body to stop through its std::stop_token, then waits.
#include <concepts>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "common/thread_name.hpp"

namespace common {

// Runs body as a thread's whole work: what escapes it is logged with the
// thread's name and swallowed, so one failing thread does not end the process.
void run_guarded(const std::string& thread_name, const std::function<void()>& body);

class OwnedThread {
public:
    OwnedThread() = default;
    // Starts the thread at once; throws std::system_error when the system
    // cannot start one, as std::thread does. The body takes a std::stop_token
    // when it stops on request, or nothing when it stops by other means (a
    // closed queue, a flag of its own).
    template <class Body>
        requires(std::invocable<Body&, std::stop_token> || std::invocable<Body&>)
    OwnedThread(std::string name, Body body) : name_(std::move(name)) {
        thread_ = std::jthread([name = name_, body = std::move(body)](std::stop_token stop) mutable {
            name_current_thread(name);
            run_guarded(name, [&] {
                if constexpr (std::invocable<Body&, std::stop_token>) {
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
    OwnedThread& operator=(OwnedThread&&) noexcept = default;
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    void request_stop() { thread_.request_stop(); }
    std::stop_token stop_token() const { return thread_.get_stop_token(); }
    bool joinable() const { return thread_.joinable(); }
    // Waits for the body to return; does nothing once joined or when empty.
    void join();
    const std::string& name() const { return name_; }

    // Leaves a thread that did not stop within its owner's bound to end with
    // the process. Only a shutdown that must not hang may do this.
    void abandon();

private:
    std::string name_;
    std::jthread thread_;  // last: started after the name is set
};

}  // namespace common
