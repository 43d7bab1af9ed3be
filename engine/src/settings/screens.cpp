#include "settings/screens.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/text.hpp"

namespace settings {
namespace {

std::string_view trimmed(std::string_view text) { return common::trim_unicode_whitespace(text); }

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::ranges::any_of(prefixes, [text](std::string_view prefix) { return text.starts_with(prefix); });
}

}  // namespace

std::optional<std::string> canonical_screen_id(std::string_view id) {
    std::string_view text = trimmed(id);
    if (text.empty()) return std::nullopt;
    if (common::ascii_equals_ignore_case(text, "default")) return std::string(kMainScreenId);
    return std::string(text);
}

bool is_internal_preview_screen_id(std::string_view id) {
    return starts_with_any(trimmed(id), {"__timeline_preview_", "__grid_preview_"});
}

bool is_virtual_screen_id(std::string_view id) {
    return is_internal_preview_screen_id(id) ||
           starts_with_any(trimmed(id), {"__timeline_program_", "__grid_program_"});
}

bool is_multiviewer_screen_id(std::string_view id) {
    const std::string lower = common::ascii_lowercase(trimmed(id));
    return lower == "multiviewer" || lower.starts_with("multiviewer_");
}

std::string viewport_bus_key(std::string_view screen_id, std::string_view bus) {
    std::string key(screen_id);
    key.push_back(':');
    key.append(bus);
    return key;
}

common::Result<std::uint32_t> pixelhue_scene_type_from_bus(std::string_view bus) {
    const std::string lower = common::ascii_lowercase(trimmed(bus));
    if (lower == "pvw" || lower == "preview" || lower == "4") {
        return 4u;
    }
    if (lower == "pgm" || lower == "program" || lower == "2") {
        return 2u;
    }
    return common::fail("Invalid Pixelhue bus '" + lower + "'. Use 'pgm' or 'pvw'.");
}

std::vector<std::string> default_switcher_screens() { return {std::string(kMainScreenId)}; }

ScreenLabels default_screen_labels() { return {{std::string(kMainScreenId), "LED"}}; }

ScreenCompositions default_screen_compositions() { return {}; }

std::pair<std::uint32_t, std::uint32_t> normalize_composition_dimensions(std::uint32_t width, std::uint32_t height) {
    return {std::clamp<std::uint32_t>(width, 640, 16384), std::clamp<std::uint32_t>(height, 360, 16384)};
}

double normalize_global_composition_fps(double fps) {
    // A NaN passes through std::clamp and would then make every screen
    // profile differ from the main rate on each load; the default rate is the
    // only value that means anything.
    if (std::isnan(fps)) return CompositionSettings{}.target_fps;
    return std::clamp(fps, 24.0, 120.0);
}

void merge_screen_output_settings(std::vector<ScreenOutputSettings>& groups) {
    std::vector<ScreenOutputSettings> merged;
    merged.reserve(groups.size());
    for (auto& group : groups) {
        std::optional<std::string> id = canonical_screen_id(group.screen_id);
        if (!id) continue;
        auto existing = std::ranges::find(merged, *id, &ScreenOutputSettings::screen_id);
        if (existing != merged.end()) {
            std::ranges::move(group.outputs, std::back_inserter(existing->outputs));
            continue;
        }
        group.screen_id = std::move(*id);
        merged.push_back(std::move(group));
    }
    groups = std::move(merged);
}

std::string grid_id_from_filename(std::string_view file_name) {
    std::string_view text = trimmed(file_name);
    constexpr std::string_view kExtension = ".grid";
    if (text.size() >= kExtension.size() &&
        common::ascii_equals_ignore_case(text.substr(text.size() - kExtension.size()), kExtension))
        text.remove_suffix(kExtension.size());
    return std::string(text);
}

void sanitize_grid_last_session_active_slots(GridActiveSlots& slots) {
    GridActiveSlots cleaned;
    for (const auto& [raw_key, layers] : slots) {
        std::string key = common::ascii_lowercase(trimmed(grid_id_from_filename(raw_key)));
        if (key.empty()) continue;
        std::map<std::string, std::string> kept;
        for (const auto& [raw_layer, raw_slot] : layers) {
            std::string_view layer = trimmed(raw_layer);
            std::string_view slot = trimmed(raw_slot);
            if (layer.empty() || slot.empty()) continue;
            kept.insert_or_assign(std::string(layer), std::string(slot));
        }
        if (!kept.empty()) cleaned.insert_or_assign(std::move(key), std::move(kept));
    }
    slots = std::move(cleaned);
}

}  // namespace settings
