#pragma once

#include <expected>
#include <string>
#include <utility>

namespace common {

// The one result type for fallible operations across the engine. The error is
// a message that names the step and the cause, ready for a log line or a
// reply to a client, so callers never have to translate error codes.
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace common
