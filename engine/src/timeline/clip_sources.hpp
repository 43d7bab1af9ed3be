#pragma once
// The sources a timeline's clips show, read from the document as the
// library stores it (tracks of clips, the same two levels as a grid's layers
// of slots), and the media they name.
#include <vector>

#include "grid/document_sources.hpp"

namespace timeline {

struct TimelineDocument;

// Every clip of every track in order; "active" when clip and track are enabled.
std::vector<grid::DocumentSource> document_sources(const TimelineDocument& document);
// Per active clip in document order, duplicates kept.
std::vector<grid::MediaRef> referenced_media(const TimelineDocument& document);

}  // namespace timeline
