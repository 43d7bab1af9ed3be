#include "settings/multiviewer_layouts.hpp"

#include <algorithm>
#include <limits>

#include "common/text.hpp"

namespace settings {

std::set<std::string> multiviewer_ids_to_persist(std::span<const std::string> screen_ids) {
    std::set<std::string> kept;
    for (const auto& id : screen_ids) {
        std::string_view trimmed = common::trim_unicode_whitespace(id);
        if (!trimmed.empty() && is_multiviewer_screen_id(trimmed)) kept.emplace(trimmed);
    }
    return kept;
}

void store_multiviewer_layouts(MultiviewerScreens& layouts, const switcher::Switcher& switcher,
                               const std::set<std::string>& screen_ids) {
    for (const auto& id : screen_ids) {
        const switcher::Screen* screen = switcher.get_screen(id);
        if (!screen) {
            layouts.erase(id);
            continue;
        }
        layouts.insert_or_assign(id, PersistedMultiviewerScreen{screen->pgm.layers, screen->pgm.note});
    }
}

std::vector<std::string> restore_multiviewer_screens(switcher::Switcher& switcher, const MultiviewerScreens& layouts) {
    std::vector<std::string> warnings;
    for (const auto& [id, layout] : layouts) {
        if (!is_multiviewer_screen_id(id) || switcher.get_screen(id)) continue;
        if (auto created = switcher.create_screen(id); !created) {
            std::string line = "[Settings] Failed to restore multiviewer screen '";
            line += id;
            line += "': ";
            line += created.error();
            warnings.push_back(std::move(line));
        }
    }
    for (const auto& [id, layout] : layouts) {
        switcher::Screen* screen = is_multiviewer_screen_id(id) ? switcher.get_screen(id) : nullptr;
        if (!screen) continue;
        screen->pgm.layers = layout.pgm_layers;
        screen->pgm.note = switcher::normalize_bus_note(layout.pgm_note);
        // A layer added after the restart must not tie with a restored one:
        // the counter would otherwise start again at 0 under them.
        for (const auto& layer : screen->pgm.layers)
            if (layer.z_order >= screen->pgm.next_z_order)
                screen->pgm.next_z_order = layer.z_order == std::numeric_limits<std::int32_t>::max()
                                               ? layer.z_order
                                               : layer.z_order + 1;
    }
    return warnings;
}

}  // namespace settings
