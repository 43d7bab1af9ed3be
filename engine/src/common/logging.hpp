#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Engine-wide logging. Messages are complete lines that carry their own
// bracketed prefix and mark ("[Engine] ✓ ..."); nothing is added to them.
// These functions take finished text so that a file that logs does not have
// to compile the logging library's formatting templates, which cost seconds
// per file.
namespace common {

enum class LogLevel { trace, debug, info, warn, error, off };

// Writes to stdout and, when log_file is given, appends to that file. The
// level comes from the OV_LOG environment variable when it is set and not
// empty, otherwise from level_from_cli. Level names are trace, debug, info,
// warn (or warning), error and off, in any case. Logging never stops the
// engine from starting: an unknown level falls back to info and a log file
// that cannot be opened is left out, each with a warning in the log.
// Call once at start-up, before other threads log.
void init_logging(std::string_view level_from_cli, std::optional<std::filesystem::path> log_file);

// Lets a caller skip building a costly message that would be filtered out.
bool log_enabled(LogLevel level);

void log(LogLevel level, std::string_view message);
void log_trace(std::string_view message);
void log_debug(std::string_view message);
void log_info(std::string_view message);
void log_warn(std::string_view message);
void log_error(std::string_view message);

}  // namespace common
