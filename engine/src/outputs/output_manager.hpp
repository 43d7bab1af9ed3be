#pragma once
// The output manager owns every configured output and hands each rendered
// frame to the enabled ones. So far it holds its (empty) tables, the frame
// rate it was created for, and the process-wide switches the start-up sets.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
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

// What the control paths ask of the output windows, which live on the frame
// loop's thread: the loop applies these once per tick.
struct CreateWindowRequest {
    std::string output_id;
    std::uint32_t width = 0;   // only without fullscreen
    std::uint32_t height = 0;
    bool fullscreen = false;
    std::optional<std::uint32_t> display_index;  // the screen of a fullscreen window
    bool operator==(const CreateWindowRequest&) const = default;
};

struct DisableWindowRequest {
    std::string output_id;
    std::optional<std::uint32_t> screen_index;  // none: the screen its configuration names
    bool operator==(const DisableWindowRequest&) const = default;
};

struct EnsureDummyWindowRequest {
    bool operator==(const EnsureDummyWindowRequest&) const = default;
};

struct OutputRequest {
    std::variant<CreateWindowRequest, DisableWindowRequest, EnsureDummyWindowRequest> kind;
    bool operator==(const OutputRequest&) const = default;
};

// The coarse kind an output summary reports ("Display", "DeckLink", "NDI").
enum class OutputType : std::uint8_t { Display, DeckLink, Ndi };

std::string_view output_type_name(OutputType type);

// One output as "outputs.list" shows it.
struct OutputInfo {
    std::string id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool fullscreen = false;
    bool active = false;
    OutputType output_type = OutputType::Display;
    bool operator==(const OutputInfo&) const = default;
};

// The send figures of one output that streams over the network. Rates are
// never below 0; an absent count is one the output does not measure.
struct OutputNetworkTelemetry {
    std::string id;
    std::string name;  // the configured friendly name, as stored
    settings::OutputType output_type = settings::OutputType::Satellite;
    std::string device_id;
    double mbps = 0.0;
    std::optional<double> fps;
    std::optional<std::uint64_t> worker_queue_drops;
    std::optional<std::uint64_t> udp_backpressure_drops;
    bool operator==(const OutputNetworkTelemetry&) const = default;
};

// One attached screen as the window system numbers it.
struct AttachedDisplay {
    std::size_t screen_index = 0;
    std::uint32_t display_id = 0;
};

struct ResolvedDisplayTarget {
    std::size_t screen_index = 0;
    std::uint32_t display_id = 0;
    bool operator==(const ResolvedDisplayTarget&) const = default;
};

// The screen a display output's target names: by its display id when it has
// one, else its device id as a screen index, else as a display id.
common::Result<ResolvedDisplayTarget> resolve_display_target(const std::string& device_id,
                                                             std::optional<std::uint32_t> display_system_id,
                                                             const std::vector<AttachedDisplay>& displays);

class OutputManager {
public:
    explicit OutputManager(double target_fps) : target_fps_(target_fps) {}

    double target_fps() const { return target_fps_; }
    // The composition rate changed: outputs pace their frames by it.
    void set_target_fps(double fps) { target_fps_ = fps; }
    std::size_t output_count() const { return configs_.size(); }

    // Registers the output under its id, replacing one of the same id. No
    // output kind sends frames yet, so only the configuration is kept.
    common::Result<void> create_output(const settings::OutputConfig& config);
    common::Result<void> set_output_enabled(const std::string& output_id, bool enabled);
    const settings::OutputConfig* find_output(const std::string& output_id) const;
    // Copies of every configured output, by id.
    std::vector<settings::OutputConfig> get_output_configs() const;
    // Applies a changed configuration to the output of the same id; an
    // error when there is none.
    common::Result<void> update_output(const settings::OutputConfig& config);

    // Every output, by id.
    std::vector<OutputInfo> list_outputs() const;
    // One record per output of a kind that sends over the network
    // (satellite, display-link, NDI), by id. No sender runs yet, so each
    // reports 0 Mbit/s and measures nothing else.
    std::vector<OutputNetworkTelemetry> get_network_telemetry() const;

    // Stops every output; the error lists each output that failed to stop.
    common::Result<void> shutdown_all_outputs();

private:
    double target_fps_;
    std::map<std::string, settings::OutputConfig> configs_;
};

}  // namespace outputs
