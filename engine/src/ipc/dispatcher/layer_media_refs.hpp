#pragma once
// Internal to the dispatcher: which media the layers of every screen use,
// directly and through the timelines and grids they play, split into what
// they show and what they feed into shader, TouchEngine and plug-in inputs.
// Commands that remove or replace what a layer shows ask it whether some
// media is still referenced before they let it go.
#include <set>
#include <string>
#include <string_view>

#include "compositor/layer_source.hpp"
#include "effects/layer_effects.hpp"
#include "engine_state/locked.hpp"

namespace storage {
class StorageManager;
}
namespace switcher {
struct Switcher;
}
namespace engine {
struct TimelinesAndGrids;
}
namespace grid {
struct GridDocument;
}
namespace timeline {
struct TimelineDocument;
}

namespace ipc::dispatcher {

using MediaIdSet = std::set<std::string>;

// Normalised media ids; made fresh for each use, never stored.
struct LayerMediaReferenceSnapshot {
    MediaIdSet layer_video_ids;
    MediaIdSet layer_image_ids;
    MediaIdSet shader_input_video_ids;
    MediaIdSet shader_input_image_ids;
    bool operator==(const LayerMediaReferenceSnapshot&) const = default;
};

// Each string value of the map that names a library video or still image
// goes into the set of its kind. These read the disk.
void collect_media_refs_from_input_map(const storage::StorageManager* storage, const compositor::ParamMap& inputs,
                                       MediaIdSet& video_ids, MediaIdSet& image_ids);
void collect_media_refs_from_layer_effects(const storage::StorageManager* storage, const effects::LayerEffects& effects,
                                           MediaIdSet& video_ids, MediaIdSet& image_ids, bool only_enabled);
// The inputs of a TouchEngine, plug-in generator or shader source.
void collect_media_refs_from_layer_source_inputs(const storage::StorageManager* storage,
                                                 const compositor::LayerSource& source, MediaIdSet& video_ids,
                                                 MediaIdSet& image_ids);
// The inputs of the active clips or slots and of their enabled user effects.
void collect_timeline_shader_input_media_refs(const storage::StorageManager* storage,
                                              const timeline::TimelineDocument& document, MediaIdSet& video_ids,
                                              MediaIdSet& image_ids);
void collect_grid_shader_input_media_refs(const storage::StorageManager* storage, const grid::GridDocument& document,
                                          MediaIdSet& video_ids, MediaIdSet& image_ids);

// What the layers name, gathered without touching the disk, so it can be
// taken while the switcher's lock is held: the ids layers, clips and slots
// show, and every input value that may name media, not yet classified.
struct LayerMediaCandidates {
    MediaIdSet layer_video_ids;
    MediaIdSet layer_image_ids;
    MediaIdSet input_ids;
};
// The caller holds the switcher's lock; the timeline and grid registries'
// locks are taken for reading, one document at a time.
LayerMediaCandidates collect_layer_media_candidates(const engine::TimelinesAndGrids& playback,
                                                    const switcher::Switcher& switcher);
// Reads the disk: called after the switcher's lock is released.
LayerMediaReferenceSnapshot classify_layer_media_candidates(const storage::StorageManager* storage,
                                                            LayerMediaCandidates candidates);

// Both steps: takes the switcher's read lock only to gather, then classifies.
LayerMediaReferenceSnapshot collect_layer_media_reference_snapshot(const storage::StorageManager* storage,
                                                                   const engine::TimelinesAndGrids& playback,
                                                                   const engine::Locked<switcher::Switcher>& switcher);

// Whether the id, as normalised, is in any of the four sets.
bool is_media_id_referenced(const LayerMediaReferenceSnapshot& snapshot, std::string_view media_id);

}  // namespace ipc::dispatcher
