#pragma once

#include <cstddef>
#include <string_view>

namespace common {

// Linux keeps 15 bytes of a thread name and refuses a longer one outright,
// leaving the thread unnamed in ps, top and debuggers.
inline constexpr std::size_t max_thread_name_bytes = 15;

// The longest start of name that fits, never cut inside a UTF-8 sequence.
std::string_view thread_name_within_limit(std::string_view name);

// Names the calling thread, cut to fit. A name that cannot be set only makes
// debugging harder, so a failure is not reported: the thread runs either way.
void name_current_thread(std::string_view name);

}  // namespace common
