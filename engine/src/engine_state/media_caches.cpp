#include "engine_state/media_caches.hpp"

#include <utility>

namespace engine {

MediaCaches::MediaCaches(std::shared_ptr<storage::StorageManager> storage_in,
                         std::shared_ptr<presets::PresetManager> presets_in)
    : storage(std::move(storage_in)), presets(std::move(presets_in)) {}

}  // namespace engine
