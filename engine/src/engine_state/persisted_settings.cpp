#include "engine_state/persisted_settings.hpp"

#include <utility>

namespace engine {

PersistedSettings::PersistedSettings(settings::AppSettings loaded) : settings(std::move(loaded)) {}

}  // namespace engine
