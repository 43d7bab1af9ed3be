#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_process.hpp"
#include "support/line_client.hpp"
#include "support/log_lines.hpp"

// What an operator reads on the engine's standard output and in its log file:
// every line stamped with time, level and module, and one level filter for
// all of them.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;
using support::LogLine;

// Info lines a headless engine writes from different modules when it starts
// on a fresh home, takes a layer to program and stops.
struct ExpectedLine {
    std::string_view module;
    std::string_view message_start;
};
constexpr ExpectedLine kInfoLines[] = {
    {"settings", "[Settings] No settings file found, using defaults"},
    {"settings", "[Settings] \u2713 Saved to: "},
    {"presets", "[Preset Manager] Initialized with directory: "},
    {"engine", "[Storage] Initialized at: "},
    {"metal_engine", "[IOSurface] \u2713 Created IOSurface: "},
    {"metal_engine", "[IOSurface] Surface ID: "},
    {"engine", "[Switcher] TAKE - Processing 0 PVW videos, 0 already in PGM"},
    {"switcher", "[Switcher] Transition complete - "},
    {"engine", "[Engine] \u2713 Shutdown complete"},
};

struct LevelCase {
    const char* name;
    const char* cli_level;
    std::optional<std::string> env_level;
    bool info_expected;
    const char* expected_warning;  // nullptr: none expected
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LevelCase& test_case, std::ostream* out) { *out << test_case.name; }

bool is_event(const std::optional<std::string>& line, std::string_view name) {
    if (!line) {
        return false;
    }
    const json value = json::parse(*line, nullptr, false);
    return value.is_object() && value.value("event", "") == name;
}

// Adds a solid layer to preview and takes it at once, then lets the frame
// loop run three more status publications so the take has completed.
void take_a_layer_to_program(std::uint16_t control_port) {
    LineClient client(control_port);
    ASSERT_TRUE(client.connected());
    const json add = {{"cmd", "layer.add"},
                      {"screen_id", "main"},
                      {"bus", "pvw"},
                      {"source", {{"type", "solid"}, {"color", {1.0, 0.0, 0.0, 1.0}}}},
                      {"message_id", 1}};
    ASSERT_TRUE(client.send(add.dump() + "\n"));
    const auto added = client.read_reply(10s);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(json::parse(*added).value("type", ""), "layer_added") << *added;

    const json take = {{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}, {"message_id", 2}};
    ASSERT_TRUE(client.send(take.dump() + "\n"));
    const auto taken = client.read_reply(10s);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(json::parse(*taken).value("type", ""), "ok") << *taken;

    for (int seen = 0; seen < 3;) {
        const auto line = client.read_line(10s);
        ASSERT_TRUE(line.has_value()) << "no status from the frame loop";
        seen += is_event(line, "telemetry_update") ? 1 : 0;
    }
}

// The lines of one output, each parsed; a line without the prefix fails.
std::vector<LogLine> parsed_lines(const std::string& text, std::string_view where) {
    std::vector<LogLine> lines;
    for (const std::string& line : support::text_lines(text)) {
        std::optional<LogLine> parsed = support::parse_log_line(line);
        EXPECT_TRUE(parsed.has_value()) << where << " line without time, level and module: " << line;
        if (parsed) {
            lines.push_back(std::move(*parsed));
        }
    }
    return lines;
}

const LogLine* find_message(const std::vector<LogLine>& lines, std::string_view start) {
    for (const LogLine& line : lines) {
        if (line.message.starts_with(start)) {
            return &line;
        }
    }
    return nullptr;
}

class EngineLogLines : public ::testing::TestWithParam<LevelCase> {};

TEST_P(EngineLogLines, CarryTimeLevelAndModuleOnStdoutAndInTheFileUnderOneFilter) {
    const LevelCase& test_case = GetParam();
    TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    const fs::path log_file = dir.path() / "logs" / "engine.log";
    const std::uint16_t control_port = free_loopback_port();
    const std::uint16_t web_port = free_loopback_port();
    std::map<std::string, std::optional<std::string>> env{{"HOME", home.string()},
                                                          {"DISPLAY", std::nullopt},
                                                          {"ORVANE_DISPLAYLINK_MASTER_TIMING", "0"},
                                                          {"OV_ENGINE_LOG_FILE", log_file.string()},
                                                          {"OV_LOG", test_case.env_level},
                                                          {"OV_WEB_HOST", "127.0.0.1"},
                                                          {"OV_WEB_PORT", std::to_string(web_port)}};
    std::string socket = "--socket=127.0.0.1:";
    socket += std::to_string(control_port);
    std::string level = "--log-level=";
    level += test_case.cli_level;
    EngineProcess engine(dir.path(), {socket, level}, env);

    ASSERT_TRUE(await_connectable(control_port, 20s)) << engine.out() << engine.err();
    take_a_layer_to_program(control_port);
    engine.send(SIGTERM);
    ASSERT_EQ(engine.wait_exit(15s), 0) << engine.out() << engine.err();

    const std::string out = engine.out();
    const std::string file = read_text(log_file);
    // The same events reach both; two threads logging at once may reach
    // them in different orders, so the lines are compared sorted.
    std::vector<std::string> out_lines = support::text_lines(out);
    std::vector<std::string> file_lines = support::text_lines(file);
    std::sort(out_lines.begin(), out_lines.end());
    std::sort(file_lines.begin(), file_lines.end());
    EXPECT_EQ(out_lines, file_lines);
    // The one line written before the log exists stays bare, on standard error.
    const std::vector<std::string> err_lines = support::text_lines(engine.err());
    EXPECT_NE(std::find(err_lines.begin(), err_lines.end(), "[Logging] Writing engine logs to " + log_file.string()),
              err_lines.end())
        << engine.err();

    for (const auto& [where, text] : {std::pair{"stdout", out}, std::pair{"log file", file}}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << "colour codes in: " << text;
        const std::vector<LogLine> lines = parsed_lines(text, where);
        for (const ExpectedLine& expected : kInfoLines) {
            const LogLine* line = find_message(lines, expected.message_start);
            if (!test_case.info_expected) {
                if (line != nullptr) {
                    ADD_FAILURE() << "not silenced: " << line->message;
                }
                continue;
            }
            ASSERT_NE(line, nullptr) << "missing: " << expected.message_start << "\n" << text;
            EXPECT_EQ(line->level, "INFO") << line->message;
            EXPECT_EQ(line->module, expected.module) << line->message;
        }
        if (!test_case.info_expected) {
            for (const LogLine& line : lines) {
                EXPECT_TRUE(line.level == "WARN" || line.level == "ERROR") << line.level << " " << line.message;
            }
        }
        if (test_case.expected_warning != nullptr) {
            const LogLine* warning = find_message(lines, test_case.expected_warning);
            ASSERT_NE(warning, nullptr) << text;
            EXPECT_EQ(warning->level, "WARN");
            EXPECT_EQ(warning->module, "common");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, EngineLogLines,
    ::testing::Values(
        LevelCase{"info_shows_every_module", "info", std::nullopt, true, nullptr},
        LevelCase{"warn_on_the_command_line_silences_info", "warn", std::nullopt, false, nullptr},
        LevelCase{"warn_from_the_environment_silences_info", "info", "warn", false, nullptr},
        LevelCase{"warn_still_passes_warnings", "warn", "chatty", false,
                  "[Logging] \u26a0 Unknown log level 'chatty' from OV_LOG, using --log-level"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
