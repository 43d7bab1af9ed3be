#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/process/process.hpp"

namespace platform::process {

OwnedFd::OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

OwnedFd::~OwnedFd() { close(); }

int OwnedFd::release() noexcept { return std::exchange(fd_, -1); }

int OwnedFd::close() noexcept {
    if (fd_ < 0) return 0;
    // Linux releases the descriptor even when close() fails (EINTR
    // included), so it is never closed twice.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

common::Result<Pipe> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return common::fail("Failed to create a pipe: " + std::generic_category().message(errno));
    }
    return Pipe{OwnedFd(ends[0]), OwnedFd(ends[1])};
}

}  // namespace platform::process
