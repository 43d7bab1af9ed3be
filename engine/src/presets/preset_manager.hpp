#pragma once
// The preset store: one JSON file per preset in "Documents/Orvane/presets"
// of the home folder. Only its creation exists so far.
#include <cstddef>
#include <filesystem>
#include <string_view>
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

    struct ScreenRenameCounts {
        std::size_t presets = 0;     // files rewritten
        std::size_t references = 0;  // references rewritten across them
    };
    // Every saved preset that names the old screen id is rewritten to name
    // the new one; each file is replaced whole, through a temporary file.
    common::Result<ScreenRenameCounts> rename_screen_references(std::string_view old_id,
                                                                std::string_view new_id) const;

private:
    explicit PresetManager(std::filesystem::path dir) : presets_dir_(std::move(dir)) {}
    std::filesystem::path presets_dir_;
};

}  // namespace presets
