#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>

// Engine-wide logging. Messages carry their own bracketed prefix and mark
// ("[Engine] ✓ ..."); each line is written as
//   2026-12-17T18:45:01.123456Z  INFO ipc: [IPC] Control server listens on ...
// with the UTC time, the level and the module that logged it (the caller's
// folder under engine/src/, see log_module_for) in front of the message.
// These functions take finished text so that a file that logs does not have
// to compile the logging library's formatting templates, which cost seconds
// per file; the caller's source location is taken by default, so no call
// site names its module.
namespace common {

enum class LogLevel { trace, debug, info, warn, error, off };

// What the environment says about logging, read once by the start-up. The
// values are kept as set: their words are judged, and reported, once logging
// has started.
struct LoggingSwitches {
    std::optional<std::string> level;     // OV_LOG
    std::optional<std::string> log_file;  // OV_ENGINE_LOG_FILE
    std::optional<std::string> home;      // HOME, under which the default log file lies
};

// Writes to stdout and, when log_file is given, appends to that file. The
// file is opened and closed for every line, so an operator may move or delete
// it while the engine runs; the next line creates it again, and a line that
// cannot be written to the file still reaches stdout.
// The level comes from level_from_env (OV_LOG) when it is set, not empty and
// a known level, otherwise from level_from_cli, otherwise info.
// Level names are trace, debug, info, warn (or warning), error and off, in any
// case. Logging never stops the engine from starting: an unknown level word
// and a log file that cannot be opened are each reported with a warning.
// Call once at start-up, before other threads log.
void init_logging(std::string_view level_from_cli, std::optional<std::filesystem::path> log_file,
                  const std::optional<std::string>& level_from_env = std::nullopt);

// The engine's start-up logging: init_logging with the file chosen by
// resolve_engine_log_path (its folder created first), announced on stderr as
// "[Logging] Writing engine logs to <path>". Without a usable path or folder
// the engine logs to stdout only.
void init_engine_tracing(std::string_view level_from_cli, const LoggingSwitches& switches);

// OV_ENGINE_LOG_FILE, trimmed, when it is not blank (relative paths are
// relative to the working directory); otherwise
// $HOME/Library/Logs/Orvane/engine-runtime.log, the passwd entry's home
// folder standing in for an unset or empty HOME; none without a home folder.
std::optional<std::filesystem::path> resolve_engine_log_path(const LoggingSwitches& switches);

// The file init_engine_tracing writes for a resolved path: a last component
// that names no file ("..", ".", a trailing separator) is replaced by
// engine-runtime.log in the folder the rest of the path names.
std::filesystem::path engine_log_file_for(const std::filesystem::path& resolved);

// Lets a caller skip building a costly message that would be filtered out.
bool log_enabled(LogLevel level);

void log(LogLevel level, std::string_view message,
         std::source_location where = std::source_location::current());
void log_trace(std::string_view message, std::source_location where = std::source_location::current());
void log_debug(std::string_view message, std::source_location where = std::source_location::current());
void log_info(std::string_view message, std::source_location where = std::source_location::current());
void log_warn(std::string_view message, std::source_location where = std::source_location::current());
void log_error(std::string_view message, std::source_location where = std::source_location::current());

// The module named in a line, from the path of the file that logged it: the
// folders under engine/src/ joined by "::" ("engine/src/metal_engine/video/
// video_decoder.cpp" gives "metal_engine::video"); a file elsewhere (a test,
// a benchmark) is named by its stem. The start-up, frame loop, shared state
// and configuration folders all log as "engine".
std::string log_module_for(std::string_view source_file);

// Keeps a failure that repeats every frame from flooding the log: the first
// call for a key answers true, later calls answer true only once interval has
// passed since the last true answer. Thread-safe; keys are never forgotten,
// so they must name an operation, not carry per-event data.
bool should_emit_throttled_log(std::string_view key, std::chrono::steady_clock::duration interval);

// The table behind should_emit_throttled_log, with the clock passed in so its
// timing can be checked exactly.
class LogThrottle {
public:
    bool should_emit(std::string_view key, std::chrono::steady_clock::duration interval,
                     std::chrono::steady_clock::time_point now);

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::mutex mutex_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point, KeyHash, std::equal_to<>> last_emitted_;
};

}  // namespace common
