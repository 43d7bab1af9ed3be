#pragma once
// What /proc says about a running process, for the soak benchmarks.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench_support {

// VmRSS of the process, in kibibytes; 0 when unreadable.
inline long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// User and system CPU time of every thread of the process so far, in
// seconds; a negative value when unreadable. The counters are in clock ticks
// (100 a second here), so a share of a core needs a window of seconds.
inline double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name may hold spaces and parentheses: fields are counted
    // from the last ')'; utime and stime are the 14th and 15th fields.
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(name_end + 1));
    std::string state;
    long long skipped = 0;
    fields >> state;
    for (int field = 4; field < 14; ++field) fields >> skipped;
    long long user_ticks = 0;
    long long system_ticks = 0;
    if (!(fields >> user_ticks >> system_ticks)) return -1.0;
    const double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return static_cast<double>(user_ticks + system_ticks) / ticks_per_second;
}

// Threads the process has now; 0 when unreadable.
inline std::size_t thread_count(pid_t pid) {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && entry != end; entry.increment(error)) {
        ++count;
    }
    return count;
}

}  // namespace bench_support
