#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.hpp"
#include "support/wait_until.hpp"

// Runs the real engine binary as an operator would: its own environment, its
// output captured to files, and its exit status read by waitpid.

extern char** environ;

namespace bringup {

using namespace std::chrono_literals;

// A fresh folder, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-bringup-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// A port that was free a moment ago; the kernel hands out ephemeral ports in
// sequence, so it is not handed out again at once.
// A port that is free on every interface, taken from below the kernel's
// ephemeral range: a port the kernel handed out for bind(0) goes back into
// the pool that outgoing connections of other test processes draw from, and
// one of them could take it before the engine binds it.
inline std::uint16_t free_loopback_port() {
    int ephemeral_low = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) {
        range >> ephemeral_low;
    }
    const int high = std::min(ephemeral_low, 65536) - 1;
    const int low = std::max(high - 12000, 1024);
    static std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                                   static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<std::uint16_t>(low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (bound) {
            return port;
        }
    }
    return 0;
}

inline bool connects_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Polls until the port accepts a connection or the deadline passes.
inline bool await_connectable(std::uint16_t port, std::chrono::milliseconds deadline = 10s) {
    return support::wait_until([&] { return connects_to(port); }, deadline, 10ms);
}

// A listening socket that keeps a port taken for one test.
class PortHolder {
public:
    PortHolder() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(fd_.get(), 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    std::uint16_t port() const { return port_; }

private:
    platform::process::OwnedFd fd_;
    std::uint16_t port_ = 0;
};

class EngineProcess {
public:
    // env: variables to set (a value) or remove (std::nullopt) on top of this
    // process's environment. The engine's own variables are removed first so
    // the caller's shell cannot leak into a test.
    EngineProcess(const std::filesystem::path& output_dir, const std::vector<std::string>& args,
                  const std::map<std::string, std::optional<std::string>>& env)
        : stdout_path_(output_dir / "stdout.txt"), stderr_path_(output_dir / "stderr.txt") {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals == std::string::npos) {
                continue;
            }
            std::string name = text.substr(0, equals);
            if (name.starts_with("OV_") || name.starts_with("ORVANE_")) {
                continue;
            }
            variables[name] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : env) {
            if (value) {
                variables[name] = *value;
            } else {
                variables.erase(name);
            }
        }
        std::vector<std::string> env_text;
        for (const auto& [name, value] : variables) {
            std::string line = name;
            line += '=';
            line += value;
            env_text.push_back(std::move(line));
        }
        std::vector<std::string> argv_text{ORVANE_ENGINE_BINARY};
        argv_text.insert(argv_text.end(), args.begin(), args.end());

        std::vector<char*> argv_pointers;
        for (std::string& text : argv_text) {
            argv_pointers.push_back(text.data());
        }
        argv_pointers.push_back(nullptr);
        std::vector<char*> env_pointers;
        for (std::string& text : env_text) {
            env_pointers.push_back(text.data());
        }
        env_pointers.push_back(nullptr);

        const int out = ::open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            // The child starts with the signals open, as from a shell.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess() {
        if (pid_ > 0 && !exit_status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    pid_t pid() const { return pid_; }
    std::string out() const { return read_text(stdout_path_); }
    std::string err() const { return read_text(stderr_path_); }

    void send(int signal_number) const { ::kill(pid_, signal_number); }

    // The exit status, or std::nullopt when it is still running at the
    // deadline. A death by signal reads as 128 + the signal, as in a shell.
    std::optional<int> wait_exit(std::chrono::milliseconds deadline = 15s) {
        support::wait_until(
            [&] {
                int status = 0;
                if (!exit_status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                return exit_status_.has_value();
            },
            deadline, 5ms);
        return exit_status_;
    }

    bool running() {
        return !wait_exit(0ms).has_value();
    }

    // Polls standard output for text while the engine runs.
    bool await_stdout(std::string_view text, std::chrono::milliseconds deadline = 10s) {
        // An engine that has ended writes nothing more: no use waiting on.
        support::wait_until([&] { return out().find(text) != std::string::npos || !running(); }, deadline, 10ms);
        return out().find(text) != std::string::npos;
    }

private:
    std::filesystem::path stdout_path_;
    std::filesystem::path stderr_path_;
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

inline std::size_t count_occurrences(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

}  // namespace bringup
