#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/process/process.hpp"

extern char** environ;

namespace platform::process {

namespace {

constexpr std::chrono::milliseconds kCancelPollInterval{100};

std::string errno_text(int error) { return std::generic_category().message(error); }

ExitStatus exit_status_of(int status) {
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
    return {false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Milliseconds to the deadline for poll(), at most `cap`; the extra
// millisecond keeps poll from returning just before the deadline.
int poll_timeout_ms(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds cap) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), cap).count()) + 1;
}

// posix_spawn's file actions as an owned value.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

common::Result<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().empty()) {
        return common::fail("Failed to start a child process: no program named");
    }
    auto pipe = make_pipe();
    if (!pipe) return common::fail(pipe.error());

    FileActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), pipe->write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    // The child holds its own copy now; ours must go, or the pipe would never
    // report the end of the child's output.
    pipe->write_end.close();
    if (spawned != 0) {
        return common::fail("Failed to start " + arguments.front() + ": " + errno_text(spawned));
    }
    // Through syscall(): Debian 12's <sys/pidfd.h> lacks the C linkage its
    // declarations need in C++.
    OwnedFd pid_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pid_fd.valid()) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return common::fail("Failed to watch " + arguments.front() + ": " + errno_text(error));
    }
    return ChildProcess(pid, std::move(pid_fd), std::move(pipe->read_end));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pid_fd_(std::move(other.pid_fd_)),
      output_(std::move(other.output_)),
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill();
        pid_ = std::exchange(other.pid_, -1);
        pid_fd_ = std::move(other.pid_fd_);
        output_ = std::move(other.output_);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() { kill(); }

ChildProcess::ReadEnd ChildProcess::read_output(std::chrono::steady_clock::time_point deadline,
                                                const std::function<bool()>& cancelled, std::string& output) {
    char buffer[4096];
    while (true) {
        if (cancelled && cancelled()) return ReadEnd::cancelled;
        if (std::chrono::steady_clock::now() >= deadline) return ReadEnd::deadline_passed;
        pollfd descriptor{output_.get(), POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, poll_timeout_ms(deadline, kCancelPollInterval));
        if (ready < 0 && errno != EINTR) return ReadEnd::failed;
        if (ready <= 0) continue;
        const ssize_t count = ::read(output_.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return ReadEnd::failed;
        if (count == 0) return ReadEnd::closed;
        output.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<ExitStatus> ChildProcess::wait(std::chrono::steady_clock::time_point deadline) {
    if (status_ || pid_ <= 0) return status_;
    while (true) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_) {
            status_ = exit_status_of(status);
            return status_;
        }
        if (reaped < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // The pid descriptor turns readable when the child ends.
        pollfd descriptor{pid_fd_.get(), POLLIN, 0};
        ::poll(&descriptor, 1, poll_timeout_ms(deadline, std::chrono::milliseconds(1000)));
    }
}

void ChildProcess::kill() noexcept {
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = exit_status_of(status);
}

}  // namespace platform::process
