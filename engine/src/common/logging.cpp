#include "common/logging.hpp"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include "common/text.hpp"

namespace common {
namespace {

constexpr const char* level_env_var = "OV_LOG";
constexpr const char* default_log_file_name = "engine-runtime.log";

struct LevelName {
    std::string_view name;
    LogLevel level;
};

constexpr std::array<LevelName, 7> level_names{{
    {"trace", LogLevel::trace},
    {"debug", LogLevel::debug},
    {"info", LogLevel::info},
    {"warn", LogLevel::warn},
    {"warning", LogLevel::warn},
    {"error", LogLevel::error},
    {"off", LogLevel::off},
}};

// spdlog's own parser maps any unknown name to "off", which would silence the
// log exactly when someone is trying to get more of it.
std::optional<LogLevel> parse_level(std::string_view name) {
    const std::string_view trimmed = trim_unicode_whitespace(name);
    for (const LevelName& entry : level_names) {
        if (ascii_equals_ignore_case(trimmed, entry.name)) {
            return entry.level;
        }
    }
    return std::nullopt;
}

spdlog::level::level_enum to_spdlog(LogLevel level) {
    switch (level) {
        case LogLevel::trace: return spdlog::level::trace;
        case LogLevel::debug: return spdlog::level::debug;
        case LogLevel::info: return spdlog::level::info;
        case LogLevel::warn: return spdlog::level::warn;
        case LogLevel::error: return spdlog::level::err;
        case LogLevel::off: return spdlog::level::off;
    }
    return spdlog::level::info;
}

std::string_view level_text(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return "TRACE";
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return " INFO";
        case spdlog::level::warn: return " WARN";
        case spdlog::level::err:
        case spdlog::level::critical: return "ERROR";
        default: return "  OFF";
    }
}

void append(spdlog::memory_buf_t& line, std::string_view text) { line.append(text.data(), text.data() + text.size()); }

// "2026-12-17T18:45:01.123456Z  INFO metal_engine::video: [VideoLoad] ...":
// UTC so that lines from machines in different zones sort together, and
// microseconds because one tick's lines fall within a few milliseconds.
class LineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& message, spdlog::memory_buf_t& line) override {
        using namespace std::chrono;
        const auto since_epoch = duration_cast<microseconds>(message.time.time_since_epoch());
        const auto whole_seconds = floor<seconds>(since_epoch);
        const std::time_t seconds_count = static_cast<std::time_t>(whole_seconds.count());
        std::tm parts{};
        ::gmtime_r(&seconds_count, &parts);
        std::array<char, 40> stamp{};
        const int stamp_length =
            std::snprintf(stamp.data(), stamp.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ ", parts.tm_year + 1900,
                          parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                          static_cast<long long>((since_epoch - whole_seconds).count()));
        if (stamp_length > 0) {
            append(line, std::string_view(stamp.data(), static_cast<std::size_t>(stamp_length)));
        }
        append(line, level_text(message.level));
        line.push_back(' ');
        append(line, log_module_for(message.source.filename != nullptr ? message.source.filename : ""));
        append(line, ": ");
        append(line, std::string_view(message.payload.data(), message.payload.size()));
        line.push_back('\n');
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

// One write() of the whole line on an O_APPEND descriptor keeps lines from
// two processes sharing the file from interleaving mid-line.
std::error_code append_to_file(const std::filesystem::path& path, std::string_view text) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return {errno, std::generic_category()};
    }
    std::error_code error;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t result = ::write(descriptor, text.data() + written, text.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            error.assign(errno, std::generic_category());
            break;
        }
        written += static_cast<std::size_t>(result);
    }
    ::close(descriptor);
    return error;
}

// Appends each line through a handle of its own, so no descriptor stays open
// between events: the file may be rotated, moved or deleted while the engine
// runs, and a failure (full disk, permissions) costs that one line only.
class ReopeningFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ReopeningFileSink(std::filesystem::path path) : path_(std::move(path)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        append_to_file(path_, std::string_view(line.data(), line.size()));
    }
    void flush_() override {}

private:
    std::filesystem::path path_;
};

}  // namespace

void init_logging(std::string_view level_from_cli, std::optional<std::filesystem::path> log_file,
                  const std::optional<std::string>& level_from_env) {
    std::vector<std::string> warnings;

    // An environment value that is not a level falls back to the command line
    // and that one to info; no word can silence the engine except "off".
    LogLevel level = LogLevel::info;
    bool level_chosen = false;
    if (level_from_env && !level_from_env->empty()) {
        if (std::optional<LogLevel> parsed = parse_level(*level_from_env)) {
            level = *parsed;
            level_chosen = true;
        } else {
            std::string warning = "[Logging] ⚠ Unknown log level '";
            warning += *level_from_env;
            warning += "' from ";
            warning += level_env_var;
            warning += ", using --log-level";
            warnings.push_back(std::move(warning));
        }
    }
    if (!level_chosen) {
        if (std::optional<LogLevel> parsed = parse_level(level_from_cli)) {
            level = *parsed;
        } else {
            std::string warning = "[Logging] ⚠ Unknown log level '";
            warning += level_from_cli;
            warning += "' from --log-level, using info";
            warnings.push_back(std::move(warning));
        }
    }

    std::vector<spdlog::sink_ptr> sinks;
    // The plain stdout sink writes no colour codes, whatever the terminal.
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    if (log_file) {
        // The sink is installed even when this first attempt fails: every line
        // tries again, so the file appears once the problem is fixed.
        if (std::error_code error = append_to_file(*log_file, {}); error) {
            std::string warning = "[Logging] ⚠ Failed to open log file ";
            warning += log_file->string();
            warning += ": ";
            warning += error.message();
            warnings.push_back(std::move(warning));
        }
        sinks.push_back(std::make_shared<ReopeningFileSink>(*log_file));
    }

    auto logger = std::make_shared<spdlog::logger>("orvane", sinks.begin(), sinks.end());
    logger->set_formatter(std::make_unique<LineFormatter>());
    logger->set_level(to_spdlog(level));
    // Lines must reach a piped stdout and the file as they happen: when the
    // engine dies, the last lines are the ones that explain why.
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));

    for (const std::string& warning : warnings) {
        log_warn(warning);
    }
}

// "off" is a threshold, not a severity: spdlog would let a message tagged
// with it through every filter.
bool log_enabled(LogLevel level) {
    return level != LogLevel::off && spdlog::default_logger_raw()->should_log(to_spdlog(level));
}

void log(LogLevel level, std::string_view message, std::source_location where) {
    if (level == LogLevel::off) {
        return;
    }
    // Passing the text as a plain string view keeps braces in messages literal.
    spdlog::default_logger_raw()->log(
        spdlog::source_loc{where.file_name(), static_cast<int>(where.line()), where.function_name()},
        to_spdlog(level), spdlog::string_view_t(message.data(), message.size()));
}

void log_trace(std::string_view message, std::source_location where) { log(LogLevel::trace, message, where); }
void log_debug(std::string_view message, std::source_location where) { log(LogLevel::debug, message, where); }
void log_info(std::string_view message, std::source_location where) { log(LogLevel::info, message, where); }
void log_warn(std::string_view message, std::source_location where) { log(LogLevel::warn, message, where); }
void log_error(std::string_view message, std::source_location where) { log(LogLevel::error, message, where); }

std::string log_module_for(std::string_view source_file) {
    constexpr std::string_view source_root = "engine/src/";
    std::size_t root = source_file.rfind(source_root);
    // "myengine/src/" is not the engine's tree.
    while (root != std::string_view::npos && root > 0 && source_file[root - 1] != '/') {
        root = source_file.rfind(source_root, root - 1);
    }
    if (root != std::string_view::npos) {
        const std::string_view below = source_file.substr(root + source_root.size());
        const std::size_t last_separator = below.rfind('/');
        if (last_separator != std::string_view::npos && last_separator > 0) {
            std::string_view folder = below.substr(0, last_separator);
            // The shared state, the frame loop and the start-up are one layer
            // apart in the tree but one module to the operator: log filters
            // written for "engine" keep selecting their lines.
            const std::string_view top = folder.substr(0, folder.find('/'));
            if (top == "app" || top == "frame_loop" || top == "engine_state" || top == "config") {
                return "engine";
            }
            std::string module;
            for (const char character : folder) {
                if (character == '/') {
                    module += "::";
                } else {
                    module += character;
                }
            }
            return module;
        }
    }
    std::string_view name = source_file.substr(source_file.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    return name.empty() ? std::string("orvane") : std::string(name);
}

std::optional<std::filesystem::path> resolve_engine_log_path(const LoggingSwitches& switches) {
    if (switches.log_file) {
        const std::string_view trimmed = trim_unicode_whitespace(*switches.log_file);
        if (!trimmed.empty()) {
            return std::filesystem::path(trimmed);
        }
    }
    std::optional<std::string> home = switches.home;
    if (!home || home->empty()) {
        // A service started without HOME still has a home folder in passwd.
        std::array<char, 4096> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr) {
            home = std::string(found->pw_dir);
        }
    }
    if (!home || home->empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(*home) / "Library" / "Logs" / "Orvane" / default_log_file_name;
}

std::filesystem::path engine_log_file_for(const std::filesystem::path& resolved) {
    const std::filesystem::path& path = resolved;
    const std::filesystem::path name = path.filename();
    // A trailing separator names a folder; writing a file over that name, or
    // over "." or "..", would fail on every line.
    if (name.empty() || name == "." || name == "..") {
        const std::filesystem::path folder = name.empty() ? path : path.parent_path();
        return folder.empty() ? std::filesystem::path(default_log_file_name) : folder / default_log_file_name;
    }
    return path;
}

void init_engine_tracing(std::string_view level_from_cli, const LoggingSwitches& switches) {
    std::optional<std::filesystem::path> log_file;
    if (std::optional<std::filesystem::path> resolved = resolve_engine_log_path(switches)) {
        std::filesystem::path file = engine_log_file_for(*resolved);
        std::error_code error;
        if (file.has_parent_path()) {
            std::filesystem::create_directories(file.parent_path(), error);
        }
        if (!error) {
            log_file = std::move(file);
        }
    }
    init_logging(level_from_cli, log_file, switches.level);
    if (log_file) {
        std::string announcement = "[Logging] Writing engine logs to ";
        announcement += log_file->string();
        announcement += '\n';
        std::fwrite(announcement.data(), 1, announcement.size(), stderr);
    }
}

bool LogThrottle::should_emit(std::string_view key, std::chrono::steady_clock::duration interval,
                              std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto found = last_emitted_.find(key);
    if (found == last_emitted_.end()) {
        last_emitted_.emplace(std::string(key), now);
        return true;
    }
    if (now - found->second < interval) {
        return false;
    }
    found->second = now;
    return true;
}

bool should_emit_throttled_log(std::string_view key, std::chrono::steady_clock::duration interval) {
    static LogThrottle throttle;
    return throttle.should_emit(key, interval, std::chrono::steady_clock::now());
}

}  // namespace common
