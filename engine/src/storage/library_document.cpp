#include "storage/library_document.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "storage/storage_manager.hpp"

namespace storage {

std::expected<json::Value, LibraryDocumentError> read_library_document(const StorageManager& storage,
                                                                       std::string_view folder, std::string_view id,
                                                                       std::string_view extension) {
    if (!is_safe_file_stem(id)) {
        return std::unexpected(LibraryDocumentError{});
    }
    std::string file_name(id);
    file_name.append(extension);
    std::string in_folder(folder);
    in_folder.push_back('/');
    in_folder.append(file_name);
    const std::array<std::string, 2> names{std::move(in_folder), std::move(file_name)};
    const auto path = storage.find_file(names);
    if (!path) {
        return std::unexpected(LibraryDocumentError{});
    }
    auto text = read_text_file(*path);
    if (!text) {
        return std::unexpected(LibraryDocumentError{LibraryDocumentError::Step::read, std::move(text.error())});
    }
    nlohmann::json body = nlohmann::json::parse(*text, nullptr, false);
    if (!body.is_object()) {
        return std::unexpected(LibraryDocumentError{LibraryDocumentError::Step::parse,
                                                    body.is_discarded() ? "not valid JSON" : "not a JSON object"});
    }
    return json::Value(body);
}

std::optional<std::string> normalize_document_id(std::string_view id, std::string_view extension) {
    std::string_view trimmed = common::trim_unicode_whitespace(id);
    if (trimmed.size() >= extension.size() &&
        common::ascii_equals_ignore_case(trimmed.substr(trimmed.size() - extension.size()), extension)) {
        trimmed = common::trim_unicode_whitespace(trimmed.substr(0, trimmed.size() - extension.size()));
    }
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::string library_document_error_message(const LibraryDocumentError& error, std::string_view kind,
                                           std::string_view id) {
    std::string message;
    switch (error.step) {
        case LibraryDocumentError::Step::not_found:
            message.append(kind);
            if (!message.empty() && message[0] >= 'a' && message[0] <= 'z') {
                message[0] = static_cast<char>(message[0] - 'a' + 'A');
            }
            break;
        case LibraryDocumentError::Step::read:
            message.append("Failed to read ");
            message.append(kind);
            break;
        case LibraryDocumentError::Step::parse:
            message.append("Invalid ");
            message.append(kind);
            message.append(" JSON");
            break;
    }
    message.append(" '");
    message.append(id);
    message.push_back('\'');
    if (error.step == LibraryDocumentError::Step::not_found) {
        message.append(" not found in storage");
    } else {
        message.append(": ");
        message.append(error.cause);
    }
    return message;
}

}  // namespace storage
