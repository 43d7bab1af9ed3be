#include "common/thread_name.hpp"

#include <pthread.h>

#include <array>

namespace common {

std::string_view thread_name_within_limit(std::string_view name) {
    if (name.size() <= max_thread_name_bytes) {
        return name;
    }
    std::size_t length = max_thread_name_bytes;
    // Continuation bytes are 10xxxxxx; backing off over them lands on the
    // start of the character the limit would split.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0U) == 0x80U) {
        --length;
    }
    return name.substr(0, length);
}

void name_current_thread(std::string_view name) {
    const std::string_view fitting = thread_name_within_limit(name);
    std::array<char, max_thread_name_bytes + 1> terminated{};
    fitting.copy(terminated.data(), fitting.size());
    (void)::pthread_setname_np(::pthread_self(), terminated.data());
}

}  // namespace common
