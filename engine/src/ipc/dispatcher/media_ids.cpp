#include "ipc/dispatcher/media_ids.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "common/text.hpp"
#include "storage/storage_manager.hpp"

namespace ipc::dispatcher {

namespace {

constexpr std::array<std::string_view, 8> kVideoExtensions{"mp4", "mov", "avi", "mkv", "webm", "m4v", "prores", "mxf"};
constexpr std::array<std::string_view, 9> kStillImageExtensions{"jpg",  "jpeg", "png", "gif", "bmp",
                                                                "webp", "tiff", "tif", "pdf"};

// "pdfpage::<document id>::<page>" names a page of a PDF document; the page
// is shown from the document's file, so the document is what is classified.
std::string_view document_of_page_id(std::string_view media_id) {
    constexpr std::string_view kPagePrefix = "pdfpage::";
    if (!media_id.starts_with(kPagePrefix)) {
        return media_id;
    }
    const std::string_view rest = media_id.substr(kPagePrefix.size());
    const auto split = rest.rfind("::");
    if (split == std::string_view::npos) {
        return media_id;
    }
    const std::string_view page = rest.substr(split + 2);
    const bool page_is_number =
        !page.empty() && std::all_of(page.begin(), page.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::string_view document = common::trim_unicode_whitespace(rest.substr(0, split));
    if (!page_is_number || document.empty()) {
        return media_id;
    }
    return document;
}

std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& extensions, std::string_view extension) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Paths keep the bytes the file system gave; requests and replies carry
// text, so each byte that starts no valid UTF-8 sequence becomes U+FFFD.
std::string path_text(const std::filesystem::path& path) {
    const std::string bytes = path.string();
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        if (length > 1 && at + length <= bytes.size() && common::is_valid_utf8(std::string_view(bytes).substr(at, length))) {
            text.append(bytes, at, length);
            at += length;
        } else if (length == 1) {
            text.push_back(bytes[at]);
            ++at;
        } else {
            text.append("\xEF\xBF\xBD");
            ++at;
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> normalize_media_id(std::string_view text) {
    const std::string_view trimmed = common::trim_unicode_whitespace(text);
    if (trimmed.empty() || trimmed == kLayerInputValue) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::string> media_file_path(const storage::StorageManager* storage, std::string_view media_id) {
    if (storage == nullptr) {
        return std::nullopt;
    }
    auto path = storage->get_file_path(media_id);
    if (!path) {
        return std::nullopt;
    }
    return path_text(*path);
}

std::optional<MediaClass> classify_media_id(const storage::StorageManager* storage, std::string_view media_id) {
    if (storage == nullptr) {
        return std::nullopt;
    }
    const auto path = storage->get_file_path(document_of_page_id(media_id));
    if (!path) {
        return std::nullopt;
    }
    std::string extension = path->extension().string();
    if (extension.starts_with('.')) {
        extension.erase(0, 1);
    }
    extension = lower_ascii(extension);
    const bool video = listed(kVideoExtensions, extension);
    if (!video && !listed(kStillImageExtensions, extension)) {
        return std::nullopt;
    }
    return MediaClass{!video, path_text(*path)};
}

}  // namespace ipc::dispatcher
