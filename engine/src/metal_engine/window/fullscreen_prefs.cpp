#include "metal_engine/window/fullscreen_prefs.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

#include "common/logging.hpp"
#include "platform/file/file.hpp"

namespace metal_engine::window {
namespace {

nlohmann::json read_preferences(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(file, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

std::string main_display_fullscreen_pref_key(std::size_t display_index) {
    std::string key = "OrvaneMainOutputFullscreen_";
    key.append(std::to_string(display_index));
    return key;
}

std::optional<std::filesystem::path> preferences_path(const std::optional<std::string>& config_home,
                                                      const std::optional<std::string>& home) {
    if (config_home && !config_home->empty() && config_home->front() == '/') {
        return std::filesystem::path(*config_home) / "orvane" / "engine-preferences.json";
    }
    if (!home || home->empty()) return std::nullopt;
    return std::filesystem::path(*home) / ".config" / "orvane" / "engine-preferences.json";
}

std::optional<bool> load_main_display_fullscreen_pref(const std::optional<std::filesystem::path>& path,
                                                      std::size_t display_index) {
    if (!path) return std::nullopt;
    const auto preferences = read_preferences(*path);
    const auto found = preferences.find(main_display_fullscreen_pref_key(display_index));
    if (found == preferences.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

void save_main_display_fullscreen_pref(const std::optional<std::filesystem::path>& path, std::size_t display_index,
                                       bool full_screen) {
    if (!path) return;
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    auto preferences = read_preferences(*path);
    preferences[main_display_fullscreen_pref_key(display_index)] = full_screen;
    const std::string text = preferences.dump(2) + "\n";
    platform::file::AtomicWriteOptions options;
    options.mode = 0600;
    options.temporary_name = path->filename().string() + ".tmp";
    if (!platform::file::write_file_atomically(*path, text, options)) {
        common::log_warn("[MetalWindow] Failed to save the full-screen preference to " + path->string());
    }
}

}  // namespace metal_engine::window
