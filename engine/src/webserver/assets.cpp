#include "webserver/assets.hpp"

#include <algorithm>
#include <string>

namespace webserver {

namespace detail {
// Generated at build time from engine/web/ (embed_assets.cmake).
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;
}  // namespace detail

std::span<const EmbeddedFile> Assets::all() { return {detail::kEmbeddedFiles, detail::kEmbeddedFileCount}; }

std::optional<EmbeddedFile> Assets::get(std::string_view name) {
    std::string key(name);
    std::replace(key.begin(), key.end(), '\\', '/');
    const auto files = all();
    const auto found = std::lower_bound(files.begin(), files.end(), key,
                                        [](const EmbeddedFile& file, const std::string& wanted) { return file.name < wanted; });
    if (found == files.end() || found->name != key) {
        return std::nullopt;
    }
    return *found;
}

}  // namespace webserver
