#pragma once
// A grid document as the media library stores it ("Grids/<id>.grid"), the
// "grid:" references that timeline sources use to show a grid, and finding a
// document by id. The layers and slots are read by the grid runtime; until it
// exists a document is its id and the JSON as read.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"

namespace storage {
class StorageManager;
}

namespace grid {

struct GridDocument {
    std::string id;
    json::Value body;  // the whole document, "id" as above
    bool operator==(const GridDocument&) const = default;
};

inline constexpr std::string_view kGridRefPrefix = "grid:";

// A timeline id that names a grid: it begins with "grid:".
bool is_grid_ref(std::string_view timeline_id);
// What follows "grid:", as written; the text itself when it is no reference.
std::string_view grid_id_from_ref(std::string_view timeline_id);
// Trimmed, a trailing ".grid" (any ASCII case) removed and trimmed again;
// none when nothing is left.
std::optional<std::string> normalize_grid_id(std::string_view id);

// Looks for "Grids/<id>.grid", then "<id>.grid" in the library. The id is
// normalised first; one that could not be a file name is not found.
common::Result<GridDocument> load_grid_document(const storage::StorageManager& storage, std::string_view grid_id);

}  // namespace grid
