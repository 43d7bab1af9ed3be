#pragma once
// Internal to the dispatcher: media ids, the library-relative paths with "/"
// between folders that layers, clips, slots and shader inputs use to name
// media, and what kind of library file one names.
#include <optional>
#include <string>
#include <string_view>

namespace storage {
class StorageManager;
}

namespace ipc::dispatcher {

// The shader-input value that binds a layer's own picture: never a file.
inline constexpr std::string_view kLayerInputValue = "__layer_input__";

// Trimmed; none when nothing is left or it is the layer-input value.
std::optional<std::string> normalize_media_id(std::string_view text);

struct MediaClass {
    bool is_still_image = false;  // else a video
    std::string file_path;        // absolute, as text
    bool operator==(const MediaClass&) const = default;
};

// A video or still image of the library, by the extension of the file the
// id names; a PDF page id stands for its document. None without a library,
// without a file, or for a file of any other kind. Reads the disk: never
// call it under the switcher's lock.
std::optional<MediaClass> classify_media_id(const storage::StorageManager* storage, std::string_view media_id);

// The absolute path of the file a media id names, as text; none when the
// library holds no such file.
std::optional<std::string> media_file_path(const storage::StorageManager* storage, std::string_view media_id);

}  // namespace ipc::dispatcher
