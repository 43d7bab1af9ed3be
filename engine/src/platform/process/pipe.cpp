#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/process/process.hpp"

namespace platform::process {

common::Result<Pipe> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return common::fail("Failed to create a pipe: " + std::generic_category().message(errno));
    }
    return Pipe{OwnedFd(ends[0]), OwnedFd(ends[1])};
}

}  // namespace platform::process
