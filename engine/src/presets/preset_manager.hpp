#pragma once
// The preset store: one JSON file per preset in "Documents/Orvane/presets"
// of the home folder. Only its creation exists so far.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace presets {

class PresetManager {
public:
    // The folder under the home folder ($HOME); fails when it is unset or
    // empty, since presets written to a guessed folder would be lost at the
    // next start.
    static common::Result<PresetManager> create_in_home(const std::optional<std::string>& home);
    // Creates "<home>/Documents/Orvane/presets" when missing and logs
    // "[Preset Manager] Initialized with directory: <path>".
    static common::Result<PresetManager> create(const std::filesystem::path& home);

    const std::filesystem::path& presets_dir() const { return presets_dir_; }

private:
    explicit PresetManager(std::filesystem::path dir) : presets_dir_(std::move(dir)) {}
    std::filesystem::path presets_dir_;
};

}  // namespace presets
