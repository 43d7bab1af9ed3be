#include "storage/storage_manager.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "common/logging.hpp"

namespace storage {

namespace {

// Creates one folder; the message names the folder and the system's reason.
common::Result<void> ensure_directory(const std::filesystem::path& dir, std::string_view created_message) {
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) {
        return {};
    }
    if (!std::filesystem::create_directories(dir, error) || error) {
        std::string message = "Failed to create directory ";
        message.append(dir.string());
        message.append(": ");
        message.append(error ? error.message() : std::string("a file of that name is in the way"));
        return common::fail(std::move(message));
    }
    std::string line(created_message);
    line.append(dir.string());
    common::log_info(line);
    return {};
}

}  // namespace

std::filesystem::path StorageManager::default_storage_dir(const std::optional<std::string>& home) {
    if (!home || home->empty()) {
        return std::filesystem::path("./media_storage");
    }
    return std::filesystem::path(*home) / "Documents" / "ORVANE" / "media";
}

common::Result<StorageManager> StorageManager::create(std::filesystem::path root) {
    if (auto made = ensure_directory(root, "[Storage] Created storage directory: "); !made) {
        return common::fail(made.error());
    }
    StorageManager manager(std::move(root));
    if (auto made = ensure_directory(manager.thumbnails_dir(), "[Storage] Created thumbnails directory: "); !made) {
        return common::fail(made.error());
    }
    return manager;
}

namespace {

// A listing that fails part-way reports the failure rather than a short list,
// so a warm-up or a client never mistakes a broken library for a small one.
common::Result<std::vector<std::filesystem::path>> list_entries(const std::filesystem::path& root, bool folders,
                                                               const std::filesystem::path& skipped) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator iterator(root, error);
    for (; !error && iterator != std::filesystem::directory_iterator(); iterator.increment(error)) {
        const std::filesystem::directory_entry& entry = *iterator;
        std::error_code kind_error;
        const bool is_folder = entry.is_directory(kind_error);
        if (folders ? (is_folder && entry.path() != skipped) : (!is_folder && entry.is_regular_file(kind_error))) {
            entries.push_back(entry.path());
        }
    }
    if (error) {
        std::string message = "Failed to read directory ";
        message.append(root.string());
        message.append(": ");
        message.append(error.message());
        return common::fail(std::move(message));
    }
    return entries;
}

}  // namespace

common::Result<std::vector<std::filesystem::path>> StorageManager::list_files() const {
    return list_entries(root_, false, {});
}

common::Result<std::vector<std::filesystem::path>> StorageManager::list_folders() const {
    return list_entries(root_, true, thumbnails_dir());
}

namespace {

bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto inner = path.begin();
    for (auto part = root.begin(); part != root.end(); ++part, ++inner) {
        // A trailing separator gives an empty last element; it matches anything.
        if (part->empty()) {
            continue;
        }
        if (inner == path.end() || *inner != *part) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> StorageManager::get_file_path(std::string_view media_id) const {
    if (media_id.empty() || std::filesystem::path(media_id).is_absolute()) {
        return std::nullopt;
    }
    auto resolved = resolve_media_path(media_id);
    if (!resolved) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(*resolved, error)) {
        return std::nullopt;
    }
    return std::move(*resolved);
}

common::Result<std::filesystem::path> StorageManager::resolve_media_path(std::string_view path) const {
    auto refuse = [&](std::string_view reason) {
        std::string message = "Media path '";
        message.append(path);
        message.append("' ");
        message.append(reason);
        return common::fail(std::move(message));
    };
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return refuse("is not a file name");
    }
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(root_, error);
    if (error) {
        std::string reason = "cannot be checked: the media library is unreadable (";
        reason.append(error.message());
        reason.push_back(')');
        return refuse(reason);
    }
    std::filesystem::path requested(path);
    if (requested.is_relative()) {
        requested = root / requested;
    }
    // Resolves the links of every part that exists, so a link inside the
    // library that points outside it is caught as well as "..".
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(requested, error);
    if (error) {
        std::string reason = "cannot be resolved: ";
        reason.append(error.message());
        return refuse(reason);
    }
    if (!lies_within(resolved, root) || resolved == root) {
        return refuse("is outside the media library");
    }
    return resolved;
}

std::optional<std::filesystem::path> StorageManager::find_file(std::span<const std::string> relative_names) const {
    for (const std::string& name : relative_names) {
        std::error_code error;
        std::filesystem::path candidate = root_ / name;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool is_safe_file_stem(std::string_view id) {
    if (id.empty() || id == "." || id == "..") {
        return false;
    }
    return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

common::Result<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return common::fail(std::strerror(errno));
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        return common::fail("read error");
    }
    return contents.str();
}

}  // namespace storage
