#include "timeline/clip_sources.hpp"

#include "timeline/timeline_document.hpp"

namespace timeline {

std::vector<grid::DocumentSource> document_sources(const TimelineDocument& document) {
    return grid::read_document_sources(document.body, "tracks", "clips");
}

std::vector<grid::MediaRef> referenced_media(const TimelineDocument& document) {
    std::vector<grid::MediaRef> refs;
    for (const grid::DocumentSource& clip : document_sources(document)) {
        if (!clip.active) {
            continue;
        }
        if (auto ref = grid::media_ref_of(clip.source)) {
            refs.push_back(std::move(*ref));
        }
    }
    return refs;
}

}  // namespace timeline
