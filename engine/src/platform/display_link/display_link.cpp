#include "platform/display_link/display_link.hpp"

#include <cmath>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"

namespace platform::display_link {

DisplayLink::DisplayLink(double refresh_hz)
    : refresh_hz_(std::isfinite(refresh_hz) && refresh_hz > 0.0 ? refresh_hz : 60.0),
      period_(std::chrono::nanoseconds(static_cast<std::int64_t>(1.0e9 / refresh_hz_))) {}

common::Result<std::unique_ptr<DisplayLink>> DisplayLink::start(double refresh_hz, std::string thread_name) {
    std::unique_ptr<DisplayLink> link(new DisplayLink(refresh_hz));
    try {
        link->thread_ = common::OwnedThread(std::move(thread_name), [raw = link.get()] { raw->run(); });
    } catch (const std::system_error& error) {
        return common::fail(std::string("Failed to start display refresh timer: ") + error.what());
    }
    return link;
}

DisplayLink::~DisplayLink() {
    stop();
}

void DisplayLink::run() {
    try {
        tick_until_stopped();
    } catch (const std::exception& error) {
        // Waits then time out after two periods and the loop paces itself.
        common::log_error(std::string("[CVDisplayLink] Refresh timer stopped: ") + error.what());
    }
}

void DisplayLink::tick_until_stopped() {
    auto next = std::chrono::steady_clock::now() + period_;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (changed_.wait_until(lock, next, [&] { return stopping_; })) break;
        // A full slot drops the tick: it must never block or queue up.
        tick_pending_ = true;
        ++ticks_produced_;
        changed_.notify_all();
        next += period_;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now + period_;  // after a stall, resume from now
    }
}

WaitResult DisplayLink::wait() {
    std::unique_lock lock(mutex_);
    const bool woke = changed_.wait_for(lock, period_ * 2, [&] { return tick_pending_ || stopping_; });
    if (tick_pending_) {
        tick_pending_ = false;
        return WaitResult::tick;
    }
    return woke ? WaitResult::stopped : WaitResult::timed_out;
}

bool DisplayLink::try_take() {
    std::lock_guard lock(mutex_);
    return std::exchange(tick_pending_, false);
}

void DisplayLink::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t DisplayLink::ticks_produced() const {
    std::lock_guard lock(mutex_);
    return ticks_produced_;
}

}  // namespace platform::display_link
