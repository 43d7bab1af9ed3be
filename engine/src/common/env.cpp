#include "common/env.hpp"

#include <array>
#include <cstdlib>

#include "common/text.hpp"

namespace common {

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

bool env_flag_is_on(std::string_view value) {
    static constexpr std::array<std::string_view, 4> on_words{"1", "true", "yes", "on"};
    const std::string_view trimmed = trim_unicode_whitespace(value);
    for (std::string_view word : on_words) {
        if (ascii_equals_ignore_case(trimmed, word)) {
            return true;
        }
    }
    return false;
}

}  // namespace common
