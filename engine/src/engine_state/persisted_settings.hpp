#pragma once
// The settings document and the worker that writes it.
#include <optional>
#include <string>

#include "engine_state/locked.hpp"
#include "settings/app_settings.hpp"
#include "settings/settings_writer.hpp"

namespace engine {

struct PersistedSettings {
    // `home`: HOME as the start-up read it; the writer saves the document there.
    PersistedSettings(settings::AppSettings loaded, std::optional<std::string> home);

    // Where the document is saved (HOME as the start-up read it).
    const std::optional<std::string> home;
    Locked<settings::AppSettings> settings;
    // Writers of `settings` hand a copy to it while they still hold the
    // settings lock, so copies arrive in the order of the changes; the copy
    // is written outside every engine lock. Closed by the clean-up, and
    // again on destruction, so the last change always reaches the disk.
    settings::SettingsWriter settings_writer;
};

}  // namespace engine
