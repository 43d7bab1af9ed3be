#pragma once
// File descriptors and child processes as owned values. A child is started
// from an argument list, never through a shell, and a child object that goes
// away kills and reaps its process, so no zombie or hung child outlives it.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace platform::process {

// A file descriptor with one owner: closed on destruction, moved, never copied.
// Defined here in full, so the tests' sockets and pipes use it too.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) noexcept : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes now: 0, or the errno close() set. Some file systems report
    // write-back errors only here, so writers that care look at it. Linux
    // releases the descriptor even when close() fails (EINTR included), so
    // it is never closed twice.
    int close() noexcept {
        if (fd_ < 0) return 0;
        return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

// Both ends close on exec, so no other child inherits them.
struct Pipe {
    OwnedFd read_end;
    OwnedFd write_end;
};
common::Result<Pipe> make_pipe();

struct ExitStatus {
    bool exited = false;  // else ended by a signal
    int code = 0;         // exit code, or the signal's number
    bool operator==(const ExitStatus&) const = default;
};

class ChildProcess {
public:
    // Starts arguments[0] (looked up on PATH when it holds no slash) with
    // the whole list as its argv. Its standard output is a pipe to this
    // object; standard input and error are /dev/null. Fails, naming the
    // program and the cause, when it cannot be started (a missing program
    // among them).
    static common::Result<ChildProcess> spawn(const std::vector<std::string>& arguments);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills and reaps a child that has not been waited for.
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    enum class ReadEnd { closed, deadline_passed, cancelled, failed };
    // Appends the child's standard output to `output` until the child closes
    // it, the deadline passes or `cancelled` turns true (looked at at least
    // every 100 ms).
    ReadEnd read_output(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& cancelled,
                        std::string& output);

    // The child's exit status once it has ended, waiting until the deadline
    // at most; none while it still runs. The child is reaped then.
    std::optional<ExitStatus> wait(std::chrono::steady_clock::time_point deadline);

    // SIGKILL and reap; nothing when the child was already waited for.
    void kill() noexcept;

private:
    ChildProcess(pid_t pid, OwnedFd pid_fd, OwnedFd output) noexcept
        : pid_(pid), pid_fd_(std::move(pid_fd)), output_(std::move(output)) {}

    pid_t pid_ = -1;
    OwnedFd pid_fd_;  // readable once the child has ended
    OwnedFd output_;
    std::optional<ExitStatus> status_;
};

}  // namespace platform::process
