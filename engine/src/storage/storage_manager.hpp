#pragma once
// The media library: the folder tree that holds uploaded media, thumbnails,
// timelines and grids. Only its creation exists so far; listing, uploads and
// probing join this type later.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace storage {

class StorageManager {
public:
    // "Documents/ORVANE/media" under the home folder ($HOME), or
    // "./media_storage" when it is unset or empty, so an engine started
    // without a home folder still runs.
    static std::filesystem::path default_storage_dir(const std::optional<std::string>& home);

    // Creates the root and its "thumbnails" folder when missing, logging
    // "[Storage] Created ... directory: <path>" for each one it creates.
    static common::Result<StorageManager> create(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path thumbnails_dir() const { return root_ / "thumbnails"; }

    // The media files at the top of the library, and its folders other than
    // the engine's own "thumbnails". Probing and metadata join these later.
    common::Result<std::vector<std::filesystem::path>> list_files() const;
    common::Result<std::vector<std::filesystem::path>> list_folders() const;

    // A media path a client sent, made absolute against the root, with every
    // symbolic link resolved, and refused unless it lies inside the library:
    // outside input never picks a file elsewhere on the machine. A file that
    // does not exist yet is allowed; whoever opens it reports that.
    common::Result<std::filesystem::path> resolve_media_path(std::string_view path) const;

    // The library file a media id names: the id is a path relative to the
    // root with "/" between folders. None when it is absolute, leaves the
    // library or names no regular file.
    std::optional<std::filesystem::path> get_file_path(std::string_view media_id) const;

    // The first of the library-relative names that is a regular file.
    std::optional<std::filesystem::path> find_file(std::span<const std::string> relative_names) const;

private:
    explicit StorageManager(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

// Whether a client's id can name a file in the library: not blank, no path
// separator or NUL, not "." or "..".
bool is_safe_file_stem(std::string_view id);

// The whole file as text; the error is the system's reason.
common::Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace storage
