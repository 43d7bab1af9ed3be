#pragma once
// What the screen assembly reads of a timeline playing on a layer: the
// per-tick runtime entry with its active clips, the conversions of a clip
// into a renderer source with its layer settings, and applying those
// settings to a renderer layer. The timeline sync fills the entries; until
// it exists they stay empty and a timeline layer draws its placeholder.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compositor/layer_source.hpp"
#include "metal_engine/layer.hpp"
#include "timeline/layer_overrides.hpp"

namespace metal_engine {
class MetalEngine;
}
namespace storage {
class StorageManager;
}

namespace timeline {

// One active clip of a timeline.
struct TimelineResolvedSource {
    std::size_t track_index = 0;  // over all tracks of the document, disabled ones included
    std::string track_id;
    std::string clip_id;
    compositor::LayerSource source;
    TimelineLayerOverrides overrides;  // the clip's layer settings, already sanitised
};

struct TimelineRuntimeEntry {
    std::string runtime_key;
    std::string timeline_id;  // normalised
    std::vector<TimelineResolvedSource> active_sources;  // in timeline order
    std::optional<TimelineResolvedSource> last_active_source;  // held while nothing is active
    bool is_playing = false;
    float volume = 1.0f;
    bool muted = false;
};

// By runtime key; built before the screens are assembled and read-only there.
using TimelineRuntimeEntries = std::unordered_map<std::string, TimelineRuntimeEntry>;

struct ClipSource {
    metal_engine::LayerSourceType source;
    std::optional<TimelineLayerOverrides> overrides;
};

// The renderer's screen source of the timeline's program screen ("pgm");
// none for a grid reference, when no id can be formed, or when `screen_id`
// is that program screen.
std::optional<metal_engine::LayerSourceType> timeline_program_screen_source_for_timeline(
    std::string_view timeline_ref, std::optional<std::string_view> screen_id);

// All active sources in order; else the held source alone; else none.
std::vector<const TimelineResolvedSource*> timeline_entry_active_sources(const TimelineRuntimeEntry& entry);
// Track index in decimal, ":", track id.
std::string timeline_source_instance_key(const TimelineResolvedSource& source);
std::string timeline_grid_source_container_layer_id(std::string_view container_layer_id,
                                                    const TimelineResolvedSource& source);
std::optional<std::string> timeline_cut_fill_mask_runtime_layer_id(
    std::string_view container_layer_id, const std::vector<TimelineResolvedSource>& sources,
    const std::optional<std::string>& mask_reference);

TimelineLayerOverrides sanitize_timeline_layer_overrides(TimelineLayerOverrides overrides);
TimelineLayerOverrides timeline_layer_overrides_for_source(const TimelineResolvedSource& source,
                                                           const metal_engine::MetalEngine& renderer);

ClipSource timeline_resolved_source_to_metal(std::string_view runtime_key, const TimelineResolvedSource& source,
                                             std::optional<std::string_view> screen_id,
                                             const metal_engine::MetalEngine& renderer,
                                             const storage::StorageManager* media_library, float& opacity_factor,
                                             bool all_videos);
// The entry's last active source, else its held source; a transparent solid
// without overrides when the key has no entry or the entry no clip.
ClipSource timeline_source_to_metal(std::string_view runtime_key, std::optional<std::string_view> screen_id,
                                    const TimelineRuntimeEntries& entries, const metal_engine::MetalEngine& renderer,
                                    const storage::StorageManager* media_library, float& opacity_factor);

// compose_transform: the layer's own transform is the container the clip's
// sits in; keep_blend: the layer's blend mode and mask stay.
void apply_timeline_layer_overrides(metal_engine::Layer& layer, const TimelineLayerOverrides& overrides,
                                    bool compose_transform, bool keep_blend);
// The same, but overrides whose effects are all at their defaults leave the
// layer's own effects in place.
void apply_timeline_layer_overrides_preserving_effects_when_neutral(metal_engine::Layer& layer,
                                                                    const TimelineLayerOverrides& overrides,
                                                                    bool compose_transform, bool keep_blend);

}  // namespace timeline
