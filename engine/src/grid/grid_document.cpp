#include "grid/grid_document.hpp"

#include <nlohmann/json.hpp>

#include "storage/library_document.hpp"

namespace grid {

namespace {

constexpr std::string_view kExtension = ".grid";

}  // namespace

bool is_grid_ref(std::string_view timeline_id) { return timeline_id.starts_with(kGridRefPrefix); }

std::string_view grid_id_from_ref(std::string_view timeline_id) {
    return is_grid_ref(timeline_id) ? timeline_id.substr(kGridRefPrefix.size()) : timeline_id;
}

std::optional<std::string> normalize_grid_id(std::string_view id) { return storage::normalize_document_id(id, kExtension); }

common::Result<GridDocument> load_grid_document(const storage::StorageManager& storage, std::string_view grid_id) {
    const std::optional<std::string> id = normalize_grid_id(grid_id);
    if (!id) {
        return common::fail("grid_id is required");
    }
    auto read = storage::read_library_document(storage, "Grids", *id, kExtension);
    if (!read) {
        return common::fail(storage::library_document_error_message(read.error(), "grid", *id));
    }
    read->get()["id"] = *id;
    return GridDocument{*id, std::move(*read)};
}

}  // namespace grid
