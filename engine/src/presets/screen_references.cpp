// A screen rename carried into the saved presets: the screen ids of their
// metadata and saved screens, and the screen sources of their layers. Each
// rewritten file is written beside itself under a temporary name and then
// renamed over the old one, so a crash never leaves half a preset.
#include <time.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "presets/preset_manager.hpp"

namespace presets {

namespace {

using nlohmann::json;

bool names(const json& value, std::string_view id) {
    return value.is_string() && common::trim_unicode_whitespace(value.get_ref<const std::string&>()) == id;
}

std::size_t rewrite_layer_sources(json* layers, std::string_view old_id, const std::string& new_id) {
    std::size_t count = 0;
    if (layers == nullptr || !layers->is_array()) {
        return 0;
    }
    for (json& layer : *layers) {
        if (!layer.is_object() || !layer.contains("source") || !layer["source"].is_object()) {
            continue;
        }
        json& source = layer["source"];
        if (source.value("type", json()) == "screen" && source.contains("source_screen_id") &&
            names(source["source_screen_id"], old_id)) {
            source["source_screen_id"] = new_id;
            ++count;
        }
    }
    return count;
}

json* member(json& object, const char* name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(name);
    return found != object.end() ? &*found : nullptr;
}

std::size_t rewrite_preset(json& preset, std::string_view old_id, const std::string& new_id) {
    std::size_t count = 0;
    json* metadata = member(preset, "metadata");
    json* screen_ids = metadata != nullptr ? member(*metadata, "screen_ids") : nullptr;
    if (screen_ids != nullptr && screen_ids->is_array()) {
        for (json& id : *screen_ids) {
            if (names(id, old_id)) {
                id = new_id;
                ++count;
            }
        }
    }
    json* screens = member(preset, "screen_layers");
    if (screens != nullptr && screens->is_array()) {
        for (json& screen : *screens) {
            json* id = member(screen, "screen_id");
            if (id != nullptr && names(*id, old_id)) {
                *id = new_id;
                ++count;
            }
            count += rewrite_layer_sources(member(screen, "layers"), old_id, new_id);
        }
    }
    count += rewrite_layer_sources(member(preset, "layers"), old_id, new_id);

    // The metadata's list of screens is kept equal to the saved screens'
    // ids, each once.
    if (metadata == nullptr || !metadata->is_object()) {
        return count;
    }
    json listed = json::array();
    const bool has_screens = screens != nullptr && screens->is_array() && !screens->empty();
    const json current = screen_ids != nullptr && screen_ids->is_array() ? *screen_ids : json::array();
    const json& from = has_screens ? *screens : current;
    for (const json& entry : from) {
        const json& id = has_screens ? (entry.is_object() && entry.contains("screen_id") ? entry["screen_id"] : json())
                                     : entry;
        if (std::find(listed.begin(), listed.end(), id) == listed.end()) {
            listed.push_back(id);
        }
    }
    if (listed != current) {
        (*metadata)["screen_ids"] = std::move(listed);
        ++count;
    }
    return count;
}

std::string local_time_now() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    std::array<char, 40> text{};
    const std::size_t written = ::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string stamp(text.data(), written);
    // "+0100" → "+01:00"
    if (stamp.size() >= 5) {
        stamp.insert(stamp.size() - 2, 1, ':');
    }
    return stamp;
}

common::Result<void> replace_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return common::fail("Failed to write " + temporary.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return common::fail("Failed to replace " + path.string() + ": " + error.message());
    }
    return {};
}

}  // namespace

common::Result<PresetManager::ScreenRenameCounts> PresetManager::rename_screen_references(
    std::string_view old_id, std::string_view new_id) const {
    const std::string_view old_trimmed = common::trim_unicode_whitespace(old_id);
    const std::string new_trimmed(common::trim_unicode_whitespace(new_id));
    ScreenRenameCounts counts;
    std::error_code error;
    if (old_trimmed.empty() || new_trimmed.empty() || old_trimmed == new_trimmed ||
        !std::filesystem::exists(presets_dir_, error)) {
        return counts;
    }
    // Listed first: the rewrites below add and rename entries in the folder.
    std::vector<std::filesystem::path> paths;
    for (std::filesystem::directory_iterator entries(presets_dir_, error), end; !error && entries != end;
         entries.increment(error)) {
        if (entries->path().extension() == ".json") {
            paths.push_back(entries->path());
        }
    }
    if (error) {
        return common::fail("Failed to read presets directory " + presets_dir_.string() + ": " + error.message());
    }
    for (const std::filesystem::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in && !in.eof()) {
            common::log_warn("[Preset Manager] Failed to read preset for screen rename migration \"" + path.string() +
                             "\": read failed");
            continue;
        }
        json preset = json::parse(text, nullptr, false);
        if (preset.is_discarded() || !preset.is_object()) {
            common::log_warn("[Preset Manager] Failed to parse preset for screen rename migration \"" + path.string() +
                             "\": not a preset object");
            continue;
        }
        const std::size_t rewritten = rewrite_preset(preset, old_trimmed, new_trimmed);
        if (rewritten == 0) {
            continue;
        }
        preset["metadata"]["modified_at"] = local_time_now();
        if (auto written = replace_file(path, preset.dump(2)); !written) {
            return common::fail(std::move(written.error()));
        }
        ++counts.presets;
        counts.references += rewritten;
    }
    if (counts.presets > 0) {
        std::string line = "[Preset Manager] Migrated screen rename '";
        line.append(old_trimmed).append("' -> '").append(new_trimmed).append("' across ");
        line += std::to_string(counts.presets);
        line += " preset(s), ";
        line += std::to_string(counts.references);
        line += " reference rewrite(s)";
        common::log_info(line);
    }
    return counts;
}

}  // namespace presets
