#include "outputs/output_manager.hpp"

#include <charconv>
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

common::Result<ResolvedDisplayTarget> resolve_display_target(const std::string& device_id,
                                                             std::optional<std::uint32_t> display_system_id,
                                                             const std::vector<AttachedDisplay>& displays) {
    if (displays.empty()) {
        return common::fail("No macOS displays are currently available");
    }
    if (display_system_id) {
        for (const AttachedDisplay& display : displays) {
            if (display.display_id == *display_system_id) {
                return ResolvedDisplayTarget{display.screen_index, display.display_id};
            }
        }
        std::string message = "Configured display ID ";
        message += std::to_string(*display_system_id);
        message += " is not currently connected";
        return common::fail(std::move(message));
    }
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(device_id.data(), device_id.data() + device_id.size(), number);
    if (error == std::errc{} && end == device_id.data() + device_id.size()) {
        for (const AttachedDisplay& display : displays) {
            if (display.screen_index == number) {
                return ResolvedDisplayTarget{display.screen_index, display.display_id};
            }
        }
        for (const AttachedDisplay& display : displays) {
            if (display.display_id == number) {
                return ResolvedDisplayTarget{display.screen_index, display.display_id};
            }
        }
    }
    std::string message = "Display target '";
    message += device_id;
    message += "' is not currently connected";
    return common::fail(std::move(message));
}

std::string_view output_type_name(OutputType type) {
    switch (type) {
        case OutputType::DeckLink:
            return "DeckLink";
        case OutputType::Ndi:
            return "NDI";
        case OutputType::Display:
            break;
    }
    return "Display";
}

namespace {

// The summary has three kinds: DeckLink and NDI outputs are named, every
// other output drives a picture the way a display does.
OutputType summary_type(settings::OutputType type) {
    switch (type) {
        case settings::OutputType::Blackmagic:
            return OutputType::DeckLink;
        case settings::OutputType::Ndi:
            return OutputType::Ndi;
        default:
            return OutputType::Display;
    }
}

bool sends_over_network(settings::OutputType type) {
    return type == settings::OutputType::Satellite || type == settings::OutputType::OrvaneDisplayLink ||
           type == settings::OutputType::Ndi;
}

}  // namespace

std::vector<OutputInfo> OutputManager::list_outputs() const {
    std::vector<OutputInfo> list;
    list.reserve(configs_.size());
    for (const auto& [id, config] : configs_) {
        OutputInfo info;
        info.id = id;
        info.width = config.mapping.canvas_size[0];
        info.height = config.mapping.canvas_size[1];
        info.fullscreen = config.output_type == settings::OutputType::Display;
        info.active = config.enabled;
        info.output_type = summary_type(config.output_type);
        list.push_back(std::move(info));
    }
    return list;
}

std::vector<OutputNetworkTelemetry> OutputManager::get_network_telemetry() const {
    std::vector<OutputNetworkTelemetry> records;
    for (const auto& [id, config] : configs_) {
        if (!sends_over_network(config.output_type)) {
            continue;
        }
        OutputNetworkTelemetry record;
        record.id = id;
        record.name = config.friendly_name.value_or(std::string());
        record.output_type = config.output_type;
        record.device_id = config.device_id;
        records.push_back(std::move(record));
    }
    return records;
}

common::Result<void> OutputManager::create_output(const settings::OutputConfig& config) {
    configs_.insert_or_assign(config.id, config);
    return {};
}

std::vector<settings::OutputConfig> OutputManager::get_output_configs() const {
    std::vector<settings::OutputConfig> configs;
    configs.reserve(configs_.size());
    for (const auto& [id, config] : configs_) {
        configs.push_back(config);
    }
    return configs;
}

common::Result<void> OutputManager::update_output(const settings::OutputConfig& config) {
    const auto found = configs_.find(config.id);
    if (found == configs_.end()) {
        std::string message = "Output '";
        message += config.id;
        message += "' not found";
        return common::fail(std::move(message));
    }
    found->second = config;
    return {};
}

common::Result<void> OutputManager::set_output_enabled(const std::string& output_id, bool enabled) {
    const auto found = configs_.find(output_id);
    if (found == configs_.end()) {
        std::string message = "Output '";
        message += output_id;
        message += "' not found";
        return common::fail(std::move(message));
    }
    found->second.enabled = enabled;
    return {};
}

const settings::OutputConfig* OutputManager::find_output(const std::string& output_id) const {
    const auto found = configs_.find(output_id);
    return found == configs_.end() ? nullptr : &found->second;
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
