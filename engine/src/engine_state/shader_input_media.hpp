#pragma once
// The media that shader inputs keep loaded, kept in step with the layers:
// media a shader input names stays loaded while any layer's shader uses it,
// and goes when the last one is removed.
#include <set>
#include <string>
#include <string_view>

namespace switcher {
struct Switcher;
}

namespace engine {

struct MediaCaches;

// The media ids still held by shader inputs after a reconcile.
struct LayerMediaReferenceSnapshot {
    std::set<std::string> media_ids;
};

// Called with the switcher's lock held, after layers or screens went away.
// Shader inputs name no media yet (the shader runtime takes parameters
// only), so the media they hold stays as it is and the snapshot tells which.
LayerMediaReferenceSnapshot reconcile_shader_input_media_lifecycle_with_switcher(MediaCaches& media,
                                                                                 const switcher::Switcher& switcher);

bool is_media_id_referenced(const LayerMediaReferenceSnapshot& snapshot, std::string_view media_id);

}  // namespace engine
