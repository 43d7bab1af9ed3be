#pragma once
// Reading one JSON document that the media library keeps under an id
// ("<folder>/<id><extension>", else "<id><extension>" at the top), for the
// document kinds (timelines, grids) that each word their own errors.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace storage {

class StorageManager;

struct LibraryDocumentError {
    enum class Step { not_found, read, parse };
    Step step = Step::not_found;
    std::string cause;  // empty for not_found
};

// The id is used as given; one that could not be a file name is not found.
// A document must be a JSON object.
std::expected<json::Value, LibraryDocumentError> read_library_document(const StorageManager& storage,
                                                                       std::string_view folder, std::string_view id,
                                                                       std::string_view extension);

// Trimmed, a trailing extension (any ASCII case) removed and trimmed again;
// none when nothing is left.
std::optional<std::string> normalize_document_id(std::string_view id, std::string_view extension);

// The message a client sees, for a kind ("timeline", "grid") and the id:
// "Timeline 'x' not found in storage", "Failed to read timeline 'x': …",
// "Invalid timeline JSON 'x': …".
std::string library_document_error_message(const LibraryDocumentError& error, std::string_view kind,
                                           std::string_view id);

}  // namespace storage
