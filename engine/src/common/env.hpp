#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Unset and set-but-empty are different answers: an empty value may be
// meaningful, and a null from std::getenv must never reach a std::string.
std::optional<std::string> env_value(const char* name);

// True for "1", "true", "yes" and "on" in any ASCII case, with surrounding
// whitespace ignored; everything else, including the empty string, is off.
bool env_flag_is_on(std::string_view value);

// A variable's value by name, none when unset: the start-up passes env_value,
// a test a table of its own.
using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;

}  // namespace common
