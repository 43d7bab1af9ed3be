#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/owned_thread.hpp"
#include "engine_state/engine_state.hpp"

// What must not outlive the process once the frame loop has ended: outputs
// and the AirPlay receivers with their service announcements, and the last
// settings change on disk. The task runtime and the threads are stopped
// afterwards by their owner.
namespace engine {

// Each step holds one lock at a time, since server tasks may still run and
// take the same locks. Failures are logged; an exception ends the clean-up at
// that step and is left to the caller's guard.
void run_engine_cleanup(EngineState& state);

// How long the engine may take, from the end of its render loop, to stop its
// outputs, decoders, tasks and threads. An output card or a decoder that
// hangs must not keep a show machine from quitting: past this the settings
// are saved and the process ends anyway.
inline constexpr std::chrono::seconds kCleanupDeadline{10};

// A timer on its own thread ("ov-exit-limit"): when it is not disarmed
// within `limit`, `on_expiry` runs on that thread. Disarmed and joined on
// destruction.
class CleanupDeadline {
public:
    CleanupDeadline(std::chrono::milliseconds limit, std::function<void()> on_expiry);
    CleanupDeadline(const CleanupDeadline&) = delete;
    CleanupDeadline& operator=(const CleanupDeadline&) = delete;
    ~CleanupDeadline();

private:
    std::mutex mutex_;
    std::condition_variable disarmed_changed_;
    bool disarmed_ = false;
    common::OwnedThread thread_;
};

// The engine's expiry action: logs that the clean-up overran, writes the
// newest settings (waiting a bounded time for that too) and ends the process
// with status 0, the status of an orderly shutdown. A state already gone was
// saved by its own destruction.
[[noreturn]] void save_settings_and_exit(const std::weak_ptr<EngineState>& state, std::chrono::milliseconds limit);

}  // namespace engine
