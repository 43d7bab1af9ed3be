#include "settings/document_cleaning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "common/text.hpp"

namespace settings {
namespace {

bool is_blank(std::string_view text) { return common::trim_unicode_whitespace(text).empty(); }

bool is_old_default_name(std::string_view id) {
    return common::ascii_equals_ignore_case(common::trim_unicode_whitespace(id), "default");
}

bool contains(const std::vector<std::string>& ids, std::string_view id) {
    return std::ranges::find(ids, id) != ids.end();
}

template <class Map, class Predicate>
std::size_t erase_entries_if(Map& map, Predicate predicate) {
    return std::erase_if(map, [&](const auto& entry) { return predicate(entry.first, entry.second); });
}

template <class Visit>
void for_each_region(std::vector<ScreenOutputSettings>& groups, Visit visit) {
    for (auto& group : groups)
        for (auto& output : group.outputs)
            for (auto& region : output.mapping.regions) visit(region);
}

// Blank and virtual ids go (their number is returned), then repeats, keeping
// the first; the default screen always leads when it was missing.
std::size_t clean_switcher_screens(std::vector<std::string>& screens) {
    const std::size_t removed =
        std::erase_if(screens, [](const std::string& id) { return is_blank(id) || is_virtual_screen_id(id); });
    std::vector<std::string> unique;
    for (auto& id : screens)
        if (!contains(unique, id)) unique.push_back(std::move(id));
    screens = std::move(unique);
    if (!contains(screens, kMainScreenId)) screens.insert(screens.begin(), std::string(kMainScreenId));
    return removed;
}

// A multiviewer screen shows its program bus only, whatever a region asked for.
void set_region_bus(OutputRegion& region) {
    const std::string_view screen = region.source_screen ? std::string_view(*region.source_screen) : "";
    const bool preview = !is_multiviewer_screen_id(screen) && region.source_bus &&
                         common::ascii_equals_ignore_case(*region.source_bus, "pvw");
    region.source_bus = preview ? "pvw" : "pgm";
}

void clean_multiviewer_screens(MultiviewerScreens& screens, const std::vector<std::string>& known) {
    std::erase_if(screens, [&](const auto& entry) {
        return !is_multiviewer_screen_id(entry.first) || !contains(known, entry.first);
    });
    for (auto& [id, screen] : screens) screen.pgm_note = switcher::normalize_bus_note(std::move(screen.pgm_note));
}

bool same_size(const CompositionSettings& a, const CompositionSettings& b) {
    return a.width == b.width && a.height == b.height;
}

}  // namespace

bool CleanupCounts::any() const {
    return switcher + compositions + labels + outputs + rewired_regions + normalized_profiles +
               scoped_profiles_removed + redundant_profiles_removed >
           0;
}

std::string CleanupCounts::log_line() const {
    // Appended piece by piece: g++ 12 warns falsely on chains of `+` at -O2.
    std::string line = "[Settings] Cleaned internal preview screens (switcher=";
    line += std::to_string(switcher);
    line += ", compositions=";
    line += std::to_string(compositions);
    line += ", labels=";
    line += std::to_string(labels);
    line += ", outputs=";
    line += std::to_string(outputs);
    line += ", rewired_regions=";
    line += std::to_string(rewired_regions);
    line += ", normalized_profiles=";
    line += std::to_string(normalized_profiles);
    line += ", scoped_profiles_removed=";
    line += std::to_string(scoped_profiles_removed);
    line += ", redundant_profiles_removed=";
    line += std::to_string(redundant_profiles_removed);
    line += ")";
    return line;
}

std::size_t enforce_global_composition_profiles(AppSettings& settings) {
    CompositionSettings& main = settings.composition;
    main.target_fps = normalize_global_composition_fps(main.target_fps);
    std::tie(main.width, main.height) = normalize_composition_dimensions(main.width, main.height);
    std::size_t changed = 0;
    for (auto& [id, profile] : settings.screen_compositions) {
        const auto [width, height] = normalize_composition_dimensions(profile.width, profile.height);
        // The smallest relative step of a double: a rate that differs by less
        // is the same rate written through another decimal path.
        const bool rate_differs =
            !(std::abs(profile.target_fps - main.target_fps) <= std::numeric_limits<double>::epsilon());
        if (width != profile.width || height != profile.height || rate_differs) ++changed;
        profile.width = width;
        profile.height = height;
        profile.target_fps = main.target_fps;
    }
    return changed;
}

LoadCleanup clean_loaded_settings(AppSettings& settings) {
    LoadCleanup result;
    CleanupCounts& counts = result.counts;

    for (auto& group : settings.outputs)
        if (is_old_default_name(group.screen_id)) group.screen_id = kMainScreenId;
    for_each_region(settings.outputs, [](OutputRegion& region) {
        if (region.source_screen && is_old_default_name(*region.source_screen)) region.source_screen = kMainScreenId;
    });
    merge_screen_output_settings(settings.outputs);

    counts.switcher = clean_switcher_screens(settings.switcher_screens);
    const auto& known = settings.switcher_screens;

    counts.compositions =
        erase_entries_if(settings.screen_compositions, [](const std::string& id, auto&) { return is_virtual_screen_id(id); });
    counts.scoped_profiles_removed = erase_entries_if(settings.screen_compositions, [&](const std::string& id, auto&) {
        return id == kMainScreenId || !contains(known, id);
    });

    counts.labels = erase_entries_if(settings.screen_labels, [](const std::string& id, const std::string& label) {
        return is_blank(id) || is_blank(label) || is_virtual_screen_id(id);
    });
    erase_entries_if(settings.screen_labels, [&](const std::string& id, auto&) { return !contains(known, id); });
    settings.screen_labels.try_emplace(std::string(kMainScreenId), "LED");

    const std::size_t groups_before = settings.outputs.size();
    std::erase_if(settings.outputs, [](const ScreenOutputSettings& group) { return is_virtual_screen_id(group.screen_id); });
    merge_screen_output_settings(settings.outputs);
    counts.outputs = groups_before - settings.outputs.size();

    for_each_region(settings.outputs, [&](OutputRegion& region) {
        if (region.source_screen && is_virtual_screen_id(*region.source_screen)) {
            region.source_screen = kMainScreenId;
            ++counts.rewired_regions;
        }
        set_region_bus(region);
    });

    normalize_latency_profile(settings.audio_pipeline);
    sanitize_audio_mixer_settings(settings.audio_mixer);
    sanitize_grid_last_session_active_slots(settings.grid_last_session_active_slots);

    const AirPlayReceiverNames names_before = settings.airplay_receiver_names;
    sanitize_airplay_receiver_names(settings.airplay_receiver_names);
    result.receiver_names_changed = names_before != settings.airplay_receiver_names;

    clean_multiviewer_screens(settings.multiviewer_screens, known);

    counts.normalized_profiles = enforce_global_composition_profiles(settings);
    counts.redundant_profiles_removed = erase_entries_if(
        settings.screen_compositions, [&](auto&, const CompositionSettings& profile) { return same_size(profile, settings.composition); });
    return result;
}

void clean_settings_for_save(AppSettings& settings) {
    enforce_global_composition_profiles(settings);
    clean_switcher_screens(settings.switcher_screens);
    const auto& known = settings.switcher_screens;

    std::erase_if(settings.screen_compositions, [&](const auto& entry) {
        const auto& [id, profile] = entry;
        return is_virtual_screen_id(id) || id == kMainScreenId || !contains(known, id) ||
               same_size(profile, settings.composition);
    });
    std::erase_if(settings.screen_labels, [&](const auto& entry) {
        const auto& [id, label] = entry;
        return is_blank(id) || is_blank(label) || !contains(known, id) || is_virtual_screen_id(id);
    });

    // Merged (which trims ids and renames "default") before the known-screen
    // test rather than after it: a group stored as " cam" for the screen
    // "cam" would otherwise be dropped with all its outputs.
    merge_screen_output_settings(settings.outputs);
    std::erase_if(settings.outputs, [&](const ScreenOutputSettings& group) { return !contains(known, group.screen_id); });

    for_each_region(settings.outputs, [&](OutputRegion& region) {
        const std::string screen = region.source_screen.value_or("");
        if (is_virtual_screen_id(screen) || !contains(known, screen)) region.source_screen = kMainScreenId;
        set_region_bus(region);
    });

    sanitize_grid_last_session_active_slots(settings.grid_last_session_active_slots);
    sanitize_airplay_receiver_names(settings.airplay_receiver_names);
    sanitize_audio_mixer_settings(settings.audio_mixer);
    clean_multiviewer_screens(settings.multiviewer_screens, known);
}

}  // namespace settings
