#pragma once
// The output manager owns every configured output and hands each rendered
// frame to the enabled ones. So far it holds its (empty) tables, the frame
// rate it was created for, and the process-wide switches the start-up sets.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "settings/output_config.hpp"

namespace outputs {

// Read by every output's worker without a lock; written once at start-up
// and again when the operator changes the setting.
inline std::atomic<bool> OUTPUT_FRAME_LOCK_MODE{false};

void set_output_frame_lock_mode(bool enabled);
bool output_frame_lock_mode();

// The mixer inputs that stay captured for the whole run, as the settings'
// audio mixer lists them. Kept process-wide because the system audio capture
// that consumes them is process-wide too.
void set_persistent_output_audio_inputs(std::vector<std::string> inputs);
std::vector<std::string> persistent_output_audio_inputs();

// A request the dispatcher queues for the frame loop: create, update or
// remove an output, identified by its configuration.
struct OutputRequest {
    enum class Kind { create, update, remove };
    Kind kind = Kind::create;
    settings::OutputConfig config;
};

class OutputManager {
public:
    explicit OutputManager(double target_fps) : target_fps_(target_fps) {}

    double target_fps() const { return target_fps_; }
    std::size_t output_count() const { return configs_.size(); }

    // Stops every output; the error lists each output that failed to stop.
    common::Result<void> shutdown_all_outputs();

private:
    double target_fps_;
    std::map<std::string, settings::OutputConfig> configs_;
};

}  // namespace outputs
