#include "engine/cleanup.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/logging.hpp"

namespace engine {

void run_engine_cleanup(EngineState& state) {
    {
        auto manager = state.output_manager.write();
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
        auto native = state.native_airplay_receivers.write();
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
}

}  // namespace engine
