#include "storage/storage_manager.hpp"

#include <cstdlib>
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

std::filesystem::path StorageManager::default_storage_dir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return std::filesystem::path("./media_storage");
    }
    return std::filesystem::path(home) / "Documents" / "ORVANE" / "media";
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

}  // namespace storage
