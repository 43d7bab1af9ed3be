#pragma once
#include <cstdint>

namespace platform::av {

// The reader states the decoder's readers report, numbered as its logs and
// status checks expect them.
enum class ReaderStatus : std::int64_t { unknown = 0, reading = 1, completed = 2, failed = 3, cancelled = 4 };

}  // namespace platform::av
