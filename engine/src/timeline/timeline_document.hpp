#pragma once
// A timeline document as the media library stores it ("Timelines/<id>.ovtl"),
// and finding one by id. The tracks and clips are read by the timeline
// runtime; until it exists a document is its id, its name and the JSON as read.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"

namespace storage {
class StorageManager;
}

namespace timeline {

struct TimelineDocument {
    std::string id;
    std::string name;
    json::Value body;  // the whole document, "id" and "name" as above
    bool operator==(const TimelineDocument&) const = default;
};

// Trimmed, a trailing ".ovtl" (any ASCII case) removed and trimmed again;
// none when nothing is left.
std::optional<std::string> normalize_timeline_id(std::string_view id);

// Looks for "Timelines/<id>.ovtl", then "<id>.ovtl" in the library. The id is
// normalised first; one that could not be a file name is not found.
common::Result<TimelineDocument> load_timeline_document(const storage::StorageManager& storage,
                                                        std::string_view timeline_id);

}  // namespace timeline
