#include "outputs/output_manager.hpp"

#include <mutex>
#include <utility>

#include "common/logging.hpp"

namespace outputs {

namespace {

std::mutex persistent_inputs_mutex;
std::vector<std::string> persistent_inputs;

}  // namespace

void set_output_frame_lock_mode(bool enabled) {
    OUTPUT_FRAME_LOCK_MODE.store(enabled, std::memory_order_release);
}

bool output_frame_lock_mode() {
    return OUTPUT_FRAME_LOCK_MODE.load(std::memory_order_acquire);
}

void set_persistent_output_audio_inputs(std::vector<std::string> inputs) {
    std::lock_guard lock(persistent_inputs_mutex);
    persistent_inputs = std::move(inputs);
}

std::vector<std::string> persistent_output_audio_inputs() {
    std::lock_guard lock(persistent_inputs_mutex);
    return persistent_inputs;
}

common::Result<void> OutputManager::shutdown_all_outputs() {
    if (configs_.empty()) {
        return {};
    }
    std::string line = "[OutputManager] Shutting down ";
    line.append(std::to_string(configs_.size()));
    line.append(" output(s)...");
    common::log_info(line);
    // No output runs a worker yet, so stopping one cannot fail.
    configs_.clear();
    common::log_info("[OutputManager] \xE2\x9C\x93 All outputs stopped");
    return {};
}

}  // namespace outputs
