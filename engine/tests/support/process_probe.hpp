#pragma once

#include <chrono>
#include <cstddef>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/logging.hpp"
#include "support/wait_until.hpp"

// Looks at the test process from the outside, as an operator would: which
// threads exist by name, and what reached the log file.

// Threads of this process whose name (as `ps -L` shows it) starts with prefix.
inline std::size_t count_threads_named(std::string_view prefix) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with(prefix)) {
            ++count;
        }
    }
    return count;
}

// A joined thread can linger in /proc for a moment after pthread_join
// returns (the kernel wakes the joiner before it releases the task), so an
// exact count is awaited with a bounded deadline rather than read once.
inline std::size_t await_threads_named(std::string_view prefix, std::size_t expected) {
    std::size_t count = 0;
    support::wait_until(
        [&] {
            count = count_threads_named(prefix);
            return count == expected;
        },
        std::chrono::seconds(5), support::kYieldOnly);
    return count;
}

// Sends the engine's log to a fresh file for one test.
class LogCapture {
public:
    // `level` as OV_LOG spells it; "debug" also keeps the diagnostic lines.
    explicit LogCapture(std::string_view level = "info") {
        path_ = std::filesystem::temp_directory_path() /
                ("orvane-log-" + std::to_string(::getpid()) + "-" + std::to_string(next_index()) + ".log");
        std::filesystem::remove(path_);
        common::init_logging(level, path_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() {
        common::init_logging("info", std::nullopt);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    std::string text() const {
        std::ifstream file(path_);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }

private:
    static int next_index() {
        static int index = 0;
        return ++index;
    }
    std::filesystem::path path_;
};
