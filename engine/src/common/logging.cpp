#include "common/logging.hpp"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/env.hpp"
#include "common/text.hpp"

namespace common {
namespace {

constexpr const char* level_env_var = "OV_LOG";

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

}  // namespace

void init_logging(std::string_view level_from_cli, std::optional<std::filesystem::path> log_file) {
    std::vector<std::string> warnings;

    std::string level_source = "--log-level";
    std::string level_text(level_from_cli);
    if (std::optional<std::string> from_env = env_value(level_env_var); from_env && !from_env->empty()) {
        level_source = level_env_var;
        level_text = std::move(*from_env);
    }
    LogLevel level = LogLevel::info;
    if (std::optional<LogLevel> parsed = parse_level(level_text)) {
        level = *parsed;
    } else {
        warnings.push_back("[Logging] ⚠ Unknown log level '" + level_text + "' from " + level_source +
                           ", using info");
    }

    std::vector<spdlog::sink_ptr> sinks;
    // The plain stdout sink writes no colour codes, whatever the terminal.
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    if (log_file) {
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file->string(),
                                                                                /*truncate=*/false));
        } catch (const spdlog::spdlog_ex& error) {
            warnings.push_back("[Logging] ⚠ Failed to open log file " + log_file->string() + ": " +
                               error.what());
        }
    }

    auto logger = std::make_shared<spdlog::logger>("orvane", sinks.begin(), sinks.end());
    logger->set_pattern("%v");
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

void log(LogLevel level, std::string_view message) {
    if (level == LogLevel::off) {
        return;
    }
    // Passing the text as a plain string view keeps braces in messages literal.
    spdlog::default_logger_raw()->log(to_spdlog(level), spdlog::string_view_t(message.data(), message.size()));
}

void log_trace(std::string_view message) { log(LogLevel::trace, message); }
void log_debug(std::string_view message) { log(LogLevel::debug, message); }
void log_info(std::string_view message) { log(LogLevel::info, message); }
void log_warn(std::string_view message) { log(LogLevel::warn, message); }
void log_error(std::string_view message) { log(LogLevel::error, message); }

}  // namespace common
