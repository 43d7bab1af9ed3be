#include "engine_state/shader_input_media.hpp"

#include "engine_state/media_caches.hpp"

namespace engine {

LayerMediaReferenceSnapshot reconcile_shader_input_media_lifecycle_with_switcher(
    MediaCaches& media, const switcher::Switcher& /*switcher*/) {
    return LayerMediaReferenceSnapshot{media.shader_input_media_refs.read()->media_ids};
}

bool is_media_id_referenced(const LayerMediaReferenceSnapshot& snapshot, std::string_view media_id) {
    return snapshot.media_ids.contains(std::string(media_id));
}

}  // namespace engine
