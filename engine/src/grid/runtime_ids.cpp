#include "grid/runtime_ids.hpp"

#include "grid/grid_document.hpp"

namespace grid {

namespace {

constexpr std::size_t kMaxSuffixChars = 56;

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<std::string> normalize_grid_runtime_id(std::string_view grid_id) { return normalize_grid_id(grid_id); }

std::optional<std::string> program_screen_suffix(const std::optional<std::string>& normalized_id,
                                                 std::string_view empty_fallback) {
    if (!normalized_id || normalized_id->empty()) return std::nullopt;
    std::string suffix;
    // Bytes, not characters: every byte of a multi-byte character maps to "_"
    // and the run collapses to one, which is what one "_" per character gives.
    for (const char c : *normalized_id) {
        char mapped = '_';
        if (is_ascii_alnum(c)) {
            mapped = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        } else if (c == '-') {
            mapped = '-';
        }
        if (mapped == '_' && !suffix.empty() && suffix.back() == '_') continue;
        suffix.push_back(mapped);
    }
    const auto first = suffix.find_first_not_of('_');
    if (first == std::string::npos) return std::string(empty_fallback);
    const auto last = suffix.find_last_not_of('_');
    suffix = suffix.substr(first, last - first + 1);
    if (suffix.size() > kMaxSuffixChars) suffix.resize(kMaxSuffixChars);
    return suffix;
}

std::optional<std::string> sanitize_grid_program_screen_suffix(std::string_view grid_id) {
    return program_screen_suffix(normalize_grid_runtime_id(grid_id), "grid");
}

std::optional<std::string> program_screen_id(std::string_view prefix, const std::optional<std::string>& suffix) {
    if (!suffix) return std::nullopt;
    std::string id(prefix);
    id.append(*suffix);
    return id;
}

std::optional<std::string> grid_program_screen_id_for_grid(std::string_view grid_id) {
    return program_screen_id(kGridProgramScreenPrefix, sanitize_grid_program_screen_suffix(grid_id));
}

bool is_grid_preview_screen_id(std::string_view screen_id) { return screen_id.starts_with(kGridPreviewScreenPrefix); }

bool is_grid_thumbnail_capture_screen_id(std::string_view screen_id) {
    return is_grid_preview_screen_id(screen_id) && screen_id.ends_with("_thumb");
}

bool is_primary_grid_preview_screen_id(std::string_view screen_id) {
    return is_grid_preview_screen_id(screen_id) && !is_grid_thumbnail_capture_screen_id(screen_id);
}

bool is_grid_program_screen_id(std::string_view screen_id) { return screen_id.starts_with(kGridProgramScreenPrefix); }

std::optional<std::string> runtime_layer_key(std::string_view screen_id, std::string_view bus,
                                             std::string_view layer_id, const std::optional<std::string>& normalized_id) {
    if (!normalized_id) return std::nullopt;
    std::string key(screen_id);
    key.append(":").append(bus).append(":").append(layer_id).append(":").append(*normalized_id);
    return key;
}

std::optional<std::string> grid_runtime_layer_key(std::string_view screen_id, std::string_view bus,
                                                  std::string_view layer_id, std::string_view grid_id) {
    return runtime_layer_key(screen_id, bus, layer_id, normalize_grid_runtime_id(grid_id));
}

}  // namespace grid
