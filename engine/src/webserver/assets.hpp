#pragma once
// The browser application's files, built into the program from engine/web/
// and sorted by name in byte order. Nothing is read from disk at run time.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace webserver {

struct EmbeddedFile {
    std::string_view name;  // relative to engine/web/, "/" separated
    std::string_view data;  // the bytes, unchanged, in the program image
    std::array<std::uint8_t, 32> hash;  // SHA-256 of data
    std::optional<std::uint64_t> last_modified;  // UNIX seconds
    std::optional<std::uint64_t> created;        // UNIX seconds; unknown on Linux file systems
};

struct Assets {
    // Backslashes become "/", then the exact (case-sensitive) name is looked
    // up by binary search.
    static std::optional<EmbeddedFile> get(std::string_view name);
    static std::span<const EmbeddedFile> all();
};

}  // namespace webserver
