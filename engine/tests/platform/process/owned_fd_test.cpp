#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "platform/process/process.hpp"

namespace {

using platform::process::OwnedFd;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(OwnedFd, ClosesOnceWhereverItsOwnershipEnds) {
    auto pipe = platform::process::make_pipe();
    ASSERT_TRUE(pipe) << pipe.error();
    const int read_fd = pipe->read_end.get();
    const int write_fd = pipe->write_end.get();
    EXPECT_TRUE(::fcntl(read_fd, F_GETFD) & FD_CLOEXEC);

    {
        OwnedFd moved(std::move(pipe->read_end));
        EXPECT_FALSE(pipe->read_end.valid());
        EXPECT_EQ(moved.get(), read_fd);
        EXPECT_TRUE(is_open(read_fd));
    }
    EXPECT_FALSE(is_open(read_fd));

    EXPECT_EQ(pipe->write_end.close(), 0);
    EXPECT_FALSE(is_open(write_fd));
    EXPECT_EQ(pipe->write_end.close(), 0);  // a second close touches nothing

    auto other = platform::process::make_pipe();
    ASSERT_TRUE(other) << other.error();
    const int kept = other->read_end.release();
    other = common::fail("dropped");
    EXPECT_TRUE(is_open(kept));
    OwnedFd adopted(kept);
    OwnedFd assigned;
    assigned = std::move(adopted);
    EXPECT_EQ(assigned.get(), kept);
}

}  // namespace
