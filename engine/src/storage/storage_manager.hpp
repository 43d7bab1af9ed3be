#pragma once
// The media library: the folder tree that holds uploaded media, thumbnails,
// timelines and grids. Only its creation exists so far; listing, uploads and
// probing join this type later.
#include <filesystem>
#include <vector>

#include "common/result.hpp"

namespace storage {

class StorageManager {
public:
    // "Documents/ORVANE/media" under $HOME, or "./media_storage" when HOME is
    // unset or empty, so an engine started without a home folder still runs.
    static std::filesystem::path default_storage_dir();

    // Creates the root and its "thumbnails" folder when missing, logging
    // "[Storage] Created ... directory: <path>" for each one it creates.
    static common::Result<StorageManager> create(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path thumbnails_dir() const { return root_ / "thumbnails"; }

    // The media files at the top of the library, and its folders other than
    // the engine's own "thumbnails". Probing and metadata join these later.
    common::Result<std::vector<std::filesystem::path>> list_files() const;
    common::Result<std::vector<std::filesystem::path>> list_folders() const;

private:
    explicit StorageManager(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

}  // namespace storage
