#include "presets/preset_manager.hpp"

#include <string>
#include <system_error>

#include "common/logging.hpp"

namespace presets {

common::Result<PresetManager> PresetManager::create_in_home(const std::optional<std::string>& home) {
    if (!home || home->empty()) {
        return common::fail("Failed to find presets directory: HOME is not set");
    }
    return create(std::filesystem::path(*home));
}

common::Result<PresetManager> PresetManager::create(const std::filesystem::path& home) {
    std::filesystem::path dir = home / "Documents" / "Orvane" / "presets";
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        if (!std::filesystem::create_directories(dir, error) || error) {
            std::string message = "Failed to create presets directory ";
            message.append(dir.string());
            message.append(": ");
            message.append(error ? error.message() : std::string("a file of that name is in the way"));
            return common::fail(std::move(message));
        }
    }
    std::string line = "[Preset Manager] Initialized with directory: ";
    line.append(dir.string());
    common::log_info(line);
    return PresetManager(std::move(dir));
}

}  // namespace presets
