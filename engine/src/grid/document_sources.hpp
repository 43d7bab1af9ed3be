#pragma once
// The sources that a grid's slots (and a timeline's clips, which have the
// same two levels) show, read from the documents as the library stores
// them, and the media those sources name.
#include <optional>
#include <string>
#include <vector>

#include "compositor/layer_source.hpp"
#include "effects/layer_effects.hpp"
#include "json/value.hpp"

namespace grid {

struct GridDocument;

// One clip of a track, or one slot of a grid layer. "active" is whether
// the clip or slot and its track or layer are both enabled. A source or
// effect set that does not read is left at its default (a source that
// names nothing).
struct DocumentSource {
    std::string owner_id;  // track or grid layer "id"
    std::string item_id;   // clip or slot "id"
    bool active = true;
    compositor::LayerSource source;
    effects::LayerEffects effects;
};

// The members "owners" of the body, each with its "items": grid layers and
// slots, or tracks and clips.
std::vector<DocumentSource> read_document_sources(const json::Value& body, const char* owners, const char* items);
std::vector<DocumentSource> document_sources(const GridDocument& document);

enum class MediaRefKind { video, image, shader, touch };
struct MediaRef {
    MediaRefKind kind = MediaRefKind::video;
    std::string media_id;  // as stored, not trimmed
    bool operator==(const MediaRef&) const = default;
};

// The video, image, shader or TouchEngine component a source shows, if any.
std::optional<MediaRef> media_ref_of(const compositor::LayerSource& source);
// Per slot in document order, enabled or not, duplicates kept.
std::vector<MediaRef> referenced_media(const GridDocument& document);

}  // namespace grid
