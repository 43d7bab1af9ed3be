#pragma once
// A display refresh timer: a named thread that ticks at a display's refresh
// rate and leaves each tick in a one-slot channel. A tick that nobody took
// yet absorbs the later ones, so a slow frame is followed by one immediate
// frame and then the loop falls back into step.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/owned_thread.hpp"
#include "common/result.hpp"

namespace platform::display_link {

enum class WaitResult { tick, timed_out, stopped };

class DisplayLink {
public:
    // 60 Hz when the display reports no rate (0, negative or not a number).
    static common::Result<std::unique_ptr<DisplayLink>> start(double refresh_hz, std::string thread_name);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Blocks for the next tick, at most two periods, so a timer that stalls
    // never stalls the frame loop with it.
    WaitResult wait();
    // Takes a pending tick without waiting.
    bool try_take();
    // Stops and joins the thread; later waits answer `stopped` at once.
    void stop();

    std::chrono::nanoseconds period() const { return period_; }
    double refresh_hz() const { return refresh_hz_; }
    // Ticks produced so far (taken or dropped).
    std::uint64_t ticks_produced() const;

private:
    DisplayLink(double refresh_hz);
    void run();
    void tick_until_stopped();

    double refresh_hz_;
    std::chrono::nanoseconds period_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool tick_pending_ = false;
    bool stopping_ = false;
    std::uint64_t ticks_produced_ = 0;
    common::OwnedThread thread_;
};

}  // namespace platform::display_link
