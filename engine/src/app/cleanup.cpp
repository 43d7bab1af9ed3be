#include "app/cleanup.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "engine_state/devices.hpp"

namespace engine {

void run_engine_cleanup(EngineState& state) {
    {
        auto manager = state.devices->output_manager.write();
        if (manager->has_value()) {
            if (auto stopped = (*manager)->shutdown_all_outputs(); !stopped) {
                std::string line = "[Engine] Output shutdown completed with errors: ";
                line += stopped.error();
                common::log_warn(line);
            }
        }
    }

    // TouchEngine components belong to the renderer; they are stopped here
    // once the renderer exists.

    std::vector<airplay::NativeReceiverHandle> receivers;
    {
        auto native = state.devices->native_airplay_receivers.write();
        for (auto& [id, handle] : *native) {
            receivers.push_back(std::move(handle));
        }
        native->clear();
    }
    // Outside the lock: ending the announcement processes waits for them.
    for (airplay::NativeReceiverHandle& handle : receivers) {
        handle.running->store(false, std::memory_order_relaxed);
        airplay::stop_mdns_services(std::move(handle.announcement_pids));
    }

    // The newest settings reach the disk before the process ends; changes
    // that arrive from now on are written by their callers directly.
    state.persisted.settings_writer.close();
}

CleanupDeadline::CleanupDeadline(std::chrono::milliseconds limit, std::function<void()> on_expiry) {
    thread_ = common::OwnedThread("ov-exit-limit", [this, limit, on_expiry = std::move(on_expiry)] {
        std::unique_lock lock(mutex_);
        if (disarmed_changed_.wait_for(lock, limit, [this] { return disarmed_; })) {
            return;
        }
        lock.unlock();
        on_expiry();
    });
}

CleanupDeadline::~CleanupDeadline() {
    {
        std::lock_guard lock(mutex_);
        disarmed_ = true;
    }
    disarmed_changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void save_settings_and_exit(const std::weak_ptr<EngineState>& state, std::chrono::milliseconds limit) {
    std::string line = "[Engine] ⚠ Cleanup did not finish within ";
    line += std::to_string(limit.count());
    line += " ms; saving settings and exiting";
    common::log_warn(line);
    if (const std::shared_ptr<EngineState> alive = state.lock()) {
        // A writer stuck in a save would hold the exit forever; the copy it
        // is writing is on its way to disk as it is.
        if (!alive->persisted.settings_writer.flush(std::chrono::seconds(5))) {
            common::log_warn("[Engine] ⚠ Settings write still in progress at exit");
        }
    }
    std::fflush(nullptr);
    // Destructors of the hung parts would wait for them again.
    ::_exit(0);
}

}  // namespace engine
