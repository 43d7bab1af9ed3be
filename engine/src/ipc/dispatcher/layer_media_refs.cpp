#include "ipc/dispatcher/layer_media_refs.hpp"

#include <optional>

#include "engine_state/timelines_and_grids.hpp"
#include "grid/grid_document.hpp"
#include "grid/document_sources.hpp"
#include "timeline/clip_sources.hpp"
#include "ipc/dispatcher/media_ids.hpp"
#include "switcher/switcher.hpp"
#include "timeline/timeline_document.hpp"

#include <nlohmann/json.hpp>

namespace ipc::dispatcher {

namespace {

using Source = compositor::LayerSource;
using grid::DocumentSource;
using grid::MediaRef;
using grid::MediaRefKind;

// Gathering: texts that may name media, normalised, nothing read from disk.

void gather_input_ids(const compositor::ParamMap& inputs, MediaIdSet& ids) {
    for (const auto& [name, value] : inputs) {
        if (!value.get().is_string()) {
            continue;
        }
        if (auto id = normalize_media_id(value.get().get_ref<const std::string&>())) {
            ids.insert(std::move(*id));
        }
    }
}

void gather_effect_input_ids(const effects::LayerEffects& effects, bool only_enabled, MediaIdSet& ids) {
    for (const effects::UserShaderEffect& effect : effects.user_effects) {
        if (only_enabled && !effect.enabled) {
            continue;
        }
        gather_input_ids(effect.inputs, ids);
    }
}

void gather_source_input_ids(const Source& source, MediaIdSet& ids) {
    if (const auto* touch = source.get_if<Source::Touch>()) {
        gather_input_ids(touch->inputs, ids);
    } else if (const auto* generator = source.get_if<Source::OvfxGenerator>()) {
        gather_input_ids(generator->inputs, ids);
    } else if (const auto* shader = source.get_if<Source::Shader>()) {
        gather_input_ids(shader->inputs, ids);
    }
}

template <class Document>
void gather_document_input_ids(const Document& document, MediaIdSet& ids) {
    for (const DocumentSource& item : document_sources(document)) {
        if (!item.active) {
            continue;
        }
        gather_source_input_ids(item.source, ids);
        gather_effect_input_ids(item.effects, true, ids);
    }
}

template <class Document>
void gather_document(const Document& document, LayerMediaCandidates& candidates) {
    for (const MediaRef& ref : referenced_media(document)) {
        MediaIdSet* target = ref.kind == MediaRefKind::video   ? &candidates.layer_video_ids
                             : ref.kind == MediaRefKind::image ? &candidates.layer_image_ids
                                                               : nullptr;
        if (target == nullptr) {
            continue;
        }
        if (auto id = normalize_media_id(ref.media_id)) {
            target->insert(std::move(*id));
        }
    }
    gather_document_input_ids(document, candidates.input_ids);
}

// A layer's timeline source: the loaded timeline or grid it plays. Only the
// document's own clips or slots count; references inside it go no deeper.
void gather_played_document(const engine::TimelinesAndGrids& playback, const Source::Timeline& played,
                            LayerMediaCandidates& candidates) {
    if (grid::is_grid_ref(played.timeline_id)) {
        const auto grid_id = grid::normalize_grid_id(grid::grid_id_from_ref(played.timeline_id));
        if (!grid_id) {
            return;
        }
        const auto grids = playback.grids.read();
        if (const grid::GridDocument* document = grids->grid_document(*grid_id)) {
            gather_document(*document, candidates);
        }
        return;
    }
    const auto timeline_id = timeline::normalize_timeline_id(played.timeline_id);
    if (!timeline_id) {
        return;
    }
    const auto timelines = playback.timelines.read();
    if (const timeline::TimelineDocument* document = timelines->timeline_document(*timeline_id)) {
        gather_document(*document, candidates);
    }
}

void insert_normalized(MediaIdSet& ids, std::string_view text) {
    if (auto id = normalize_media_id(text)) {
        ids.insert(std::move(*id));
    }
}

// Classifying: one library look-up per id.
void classify_into(const storage::StorageManager* storage, const MediaIdSet& ids, MediaIdSet& video_ids,
                   MediaIdSet& image_ids) {
    for (const std::string& id : ids) {
        const auto kind = classify_media_id(storage, id);
        if (!kind) {
            continue;
        }
        (kind->is_still_image ? image_ids : video_ids).insert(id);
    }
}

}  // namespace

void collect_media_refs_from_input_map(const storage::StorageManager* storage, const compositor::ParamMap& inputs,
                                       MediaIdSet& video_ids, MediaIdSet& image_ids) {
    MediaIdSet ids;
    gather_input_ids(inputs, ids);
    classify_into(storage, ids, video_ids, image_ids);
}

void collect_media_refs_from_layer_effects(const storage::StorageManager* storage, const effects::LayerEffects& effects,
                                           MediaIdSet& video_ids, MediaIdSet& image_ids, bool only_enabled) {
    MediaIdSet ids;
    gather_effect_input_ids(effects, only_enabled, ids);
    classify_into(storage, ids, video_ids, image_ids);
}

void collect_media_refs_from_layer_source_inputs(const storage::StorageManager* storage, const Source& source,
                                                 MediaIdSet& video_ids, MediaIdSet& image_ids) {
    MediaIdSet ids;
    gather_source_input_ids(source, ids);
    classify_into(storage, ids, video_ids, image_ids);
}

void collect_timeline_shader_input_media_refs(const storage::StorageManager* storage,
                                              const timeline::TimelineDocument& document, MediaIdSet& video_ids,
                                              MediaIdSet& image_ids) {
    MediaIdSet ids;
    gather_document_input_ids(document, ids);
    classify_into(storage, ids, video_ids, image_ids);
}

void collect_grid_shader_input_media_refs(const storage::StorageManager* storage, const grid::GridDocument& document,
                                          MediaIdSet& video_ids, MediaIdSet& image_ids) {
    MediaIdSet ids;
    gather_document_input_ids(document, ids);
    classify_into(storage, ids, video_ids, image_ids);
}

LayerMediaCandidates collect_layer_media_candidates(const engine::TimelinesAndGrids& playback,
                                                    const switcher::Switcher& switcher) {
    LayerMediaCandidates candidates;
    for (const std::string& screen_id : switcher.list_screens()) {
        const switcher::Screen* screen = switcher.get_screen(screen_id);
        if (screen == nullptr) {
            continue;
        }
        for (const switcher::BusType bus : {switcher::BusType::pgm, switcher::BusType::pvw}) {
            for (const switcher::Layer& layer : screen->get_bus(bus).layers) {
                if (const auto* video = layer.source.get_if<Source::Video>()) {
                    insert_normalized(candidates.layer_video_ids, video->video_id);
                } else if (const auto* image = layer.source.get_if<Source::Image>()) {
                    insert_normalized(candidates.layer_image_ids, image->image_id);
                } else if (const auto* played = layer.source.get_if<Source::Timeline>()) {
                    gather_played_document(playback, *played, candidates);
                } else {
                    gather_source_input_ids(layer.source, candidates.input_ids);
                }
                gather_effect_input_ids(layer.effects, true, candidates.input_ids);
            }
        }
    }
    return candidates;
}

LayerMediaReferenceSnapshot classify_layer_media_candidates(const storage::StorageManager* storage,
                                                            LayerMediaCandidates candidates) {
    LayerMediaReferenceSnapshot snapshot;
    snapshot.layer_video_ids = std::move(candidates.layer_video_ids);
    snapshot.layer_image_ids = std::move(candidates.layer_image_ids);
    classify_into(storage, candidates.input_ids, snapshot.shader_input_video_ids, snapshot.shader_input_image_ids);
    return snapshot;
}

LayerMediaReferenceSnapshot collect_layer_media_reference_snapshot(const storage::StorageManager* storage,
                                                                   const engine::TimelinesAndGrids& playback,
                                                                   const engine::Locked<switcher::Switcher>& switcher) {
    LayerMediaCandidates candidates = collect_layer_media_candidates(playback, *switcher.read());
    return classify_layer_media_candidates(storage, std::move(candidates));
}

bool is_media_id_referenced(const LayerMediaReferenceSnapshot& snapshot, std::string_view media_id) {
    const std::string id(media_id);
    return snapshot.layer_video_ids.contains(id) || snapshot.layer_image_ids.contains(id) ||
           snapshot.shader_input_video_ids.contains(id) || snapshot.shader_input_image_ids.contains(id);
}

}  // namespace ipc::dispatcher
