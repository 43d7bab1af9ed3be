#pragma once
// Reads the engine's log lines back: "<UTC time> <LEVEL> <module>: <message>".
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace support {

struct LogLine {
    std::string time;     // 2026-12-17T18:45:01.123456Z
    std::string level;    // ERROR, WARN, INFO, DEBUG or TRACE
    std::string module;   // "settings", "metal_engine::video", ...
    std::string message;  // the text as the code logged it
};

inline std::optional<LogLine> parse_log_line(std::string_view line) {
    static const std::regex pattern(
        R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z) (ERROR| WARN| INFO|DEBUG|TRACE) )"
        R"(([A-Za-z0-9_]+(?:::[A-Za-z0-9_]+)*): (.*)$)");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(line.begin(), line.end(), match, pattern)) {
        return std::nullopt;
    }
    std::string level = match[2].str();
    if (level.front() == ' ') {
        level.erase(0, 1);
    }
    return LogLine{match[1].str(), std::move(level), match[3].str(), match[4].str()};
}

// The lines of a text, without their line breaks.
inline std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Each line reduced to its message, so a test can compare what was logged
// whole. A line without the prefix is kept as it stands, so that a bare line
// shows up in the comparison instead of passing unnoticed.
inline std::string log_messages(std::string_view text) {
    std::string messages;
    for (const std::string& line : text_lines(text)) {
        const std::optional<LogLine> parsed = parse_log_line(line);
        messages += parsed ? parsed->message : line;
        messages += '\n';
    }
    return messages;
}

}  // namespace support
