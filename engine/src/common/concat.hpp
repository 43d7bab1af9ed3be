#pragma once
// The one way the engine builds text from pieces (log lines, replies, keys)
// without a formatting library: pieces are appended in order; numbers are
// written shortest-round-trip, or with fixed decimals through `Fixed`.
#include <charconv>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>

namespace common {

struct Fixed {
    double value;
    int decimals;
};

inline void append(std::string& out, std::string_view piece) {
    out.append(piece);
}
inline void append(std::string& out, const char* piece) {
    out.append(piece);
}
inline void append(std::string& out, const std::string& piece) {
    out.append(piece);
}
// A template, so that text never converts to it.
template <class T>
    requires std::same_as<T, bool>
void append(std::string& out, T value) {
    out.append(value ? "true" : "false");
}
inline void append(std::string& out, Fixed number) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", number.decimals, number.value);
    if (length <= 0) return;
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(length));
        return;
    }
    // Large magnitudes (1e300 has 301 digits before the point) do not fit the
    // buffer: written again in place, at their full length.
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length) + 1);
    std::snprintf(out.data() + start, static_cast<std::size_t>(length) + 1, "%.*f", number.decimals, number.value);
    out.resize(start + static_cast<std::size_t>(length));
}
template <class T>
    requires(std::integral<T> || std::floating_point<T>) && (!std::same_as<T, bool>)
void append(std::string& out, T number) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

template <class... Pieces>
std::string concat(const Pieces&... pieces) {
    std::string out;
    (append(out, pieces), ...);
    return out;
}

// Seconds, speeds and volumes as operators read them in the log: "1.50".
inline std::string two_decimals(double value) { return concat(Fixed{value, 2}); }

}  // namespace common
