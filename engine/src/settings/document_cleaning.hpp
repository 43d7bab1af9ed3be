#pragma once
// The cleaning that the settings load and save apply to a whole document.
// Internal to the module: the store calls it, tests check it in memory.
#include <cstddef>
#include <string>

#include "settings/app_settings.hpp"

namespace settings {

// What the load removed or rewired. Only these changes make a load write the
// file back; the rest of its cleaning waits for the next save.
struct CleanupCounts {
    std::size_t switcher = 0;
    std::size_t compositions = 0;
    std::size_t labels = 0;
    std::size_t outputs = 0;
    std::size_t rewired_regions = 0;
    std::size_t normalized_profiles = 0;
    std::size_t scoped_profiles_removed = 0;
    std::size_t redundant_profiles_removed = 0;

    bool any() const;
    // "[Settings] Cleaned internal preview screens (switcher=…, …)".
    std::string log_line() const;
    bool operator==(const CleanupCounts&) const = default;
};

struct LoadCleanup {
    CleanupCounts counts;
    bool receiver_names_changed = false;
};

// Migrates the old "default" screen name, then cleans in the load's order.
LoadCleanup clean_loaded_settings(AppSettings& settings);

// The save's cleaning, applied to the copy that is written.
void clean_settings_for_save(AppSettings& settings);

}  // namespace settings
