#pragma once
// Moving multiviewer layouts between the switcher and the settings document:
// storing them after a command changed a screen, and bringing them back at
// start-up. Locking and saving stay with the callers (the control code holds
// the switcher's lock, then the settings' write lock, then saves).
#include <set>
#include <span>
#include <string>
#include <vector>

#include "settings/app_settings.hpp"
#include "switcher/switcher.hpp"

namespace settings {

// The given ids trimmed, blank and non-multiviewer ones dropped, repeats
// merged. Empty means there is nothing to lock or save.
std::set<std::string> multiviewer_ids_to_persist(std::span<const std::string> screen_ids);

// Copies each named screen's program layers and note into `layouts`, or
// removes the layout of a screen the switcher no longer has.
void store_multiviewer_layouts(MultiviewerScreens& layouts, const switcher::Switcher& switcher,
                               const std::set<std::string>& screen_ids);

// Creates the stored multiviewer screens the switcher lacks and gives each
// its program layers and normalised note; the preview bus is left as made.
// Returns the warning lines of screens that could not be created.
std::vector<std::string> restore_multiviewer_screens(switcher::Switcher& switcher, const MultiviewerScreens& layouts);

}  // namespace settings
