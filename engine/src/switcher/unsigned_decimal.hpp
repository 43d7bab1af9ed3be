#pragma once
// Internal: the one reading of an unsigned 32-bit decimal shared by layer ids
// ("L01") and PDF page numbers, as clients have always written them: an
// optional "+", then ASCII digits only (leading zeros allowed), no blanks.
#include <cstdint>
#include <optional>
#include <string_view>

namespace switcher::detail {

inline std::optional<std::uint32_t> parse_unsigned_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked per digit so a long run of digits cannot overflow the accumulator.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace switcher::detail
