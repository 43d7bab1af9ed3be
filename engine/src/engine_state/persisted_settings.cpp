#include "engine_state/persisted_settings.hpp"

#include <utility>

namespace engine {

PersistedSettings::PersistedSettings(settings::AppSettings loaded, std::optional<std::string> home)
    : home(std::move(home)),
      settings(std::move(loaded)),
      settings_writer([this](const settings::AppSettings& document) { return document.save(this->home); }) {}

}  // namespace engine
