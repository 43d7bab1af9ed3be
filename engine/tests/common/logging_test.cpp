#include "common/logging.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "common/log_line_stream.hpp"
#include "support/log_lines.hpp"

namespace {

namespace fs = std::filesystem;
using support::log_messages;
using support::parse_log_line;
using support::text_lines;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Logging : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"OV_LOG", "OV_ENGINE_LOG_FILE", "HOME"}) {
            if (const char* value = std::getenv(name)) {
                saved_env_.emplace_back(name, value);
            } else {
                saved_env_.emplace_back(name, std::nullopt);
            }
            ::unsetenv(name);
        }
        directory_ = fs::temp_directory_path() /
                     ("orvane_logging_" + std::to_string(::getpid()) + "_" +
                      testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory_);
        log_file_ = directory_ / "engine.log";
    }

    void TearDown() override {
        // Leaves no logger holding the file that is about to be removed.
        common::init_logging("info", std::nullopt);
        fs::remove_all(directory_);
        for (const auto& [name, value] : saved_env_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
    fs::path directory_;
    fs::path log_file_;
};

TEST_F(Logging, AppendsLinesAtOrAboveTheLevel) {
    std::ofstream(log_file_) << "from an earlier run\n";

    common::init_logging("info", log_file_);
    common::log_debug("[Test] below the level");
    common::log_info("[Test] braces {} stay as written");
    common::log_warn("[Test] ⚠ marked");
    common::log(common::LogLevel::off, "[Test] tagged off");

    const std::string text = read_file(log_file_);
    EXPECT_EQ(log_messages(text),
              "from an earlier run\n"
              "[Test] braces {} stay as written\n"
              "[Test] ⚠ marked\n");
    const std::vector<std::string> lines = text_lines(text);
    ASSERT_EQ(lines.size(), 3U) << text;
    EXPECT_EQ(parse_log_line(lines[1]).value().level, "INFO") << lines[1];
    EXPECT_EQ(parse_log_line(lines[2]).value().level, "WARN") << lines[2];
}

TEST_F(Logging, WritesTheSameLinesToStdoutAndTheFile) {
    testing::internal::CaptureStdout();
    common::init_logging("debug", log_file_);
    common::log_debug("[Test] ✓ plain");
    common::log_error("[Test] ✗ failed");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(log_messages(out), "[Test] ✓ plain\n[Test] ✗ failed\n");
    EXPECT_EQ(out, read_file(log_file_));
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "colour codes in: " << out;
}

TEST_F(Logging, EachLineCarriesUtcTimeLevelAndModuleBeforeTheMessage) {
    struct Case {
        common::LogLevel level;
        const char* expected_level_text;  // as it stands in the line, padded to five
    };
    const std::vector<Case> cases{
        {common::LogLevel::trace, "TRACE"}, {common::LogLevel::debug, "DEBUG"}, {common::LogLevel::info, " INFO"},
        {common::LogLevel::warn, " WARN"},  {common::LogLevel::error, "ERROR"},
    };
    // Fourteen hours from UTC, so a stamp in local time cannot pass for UTC.
    const std::optional<std::string> saved_zone =
        std::getenv("TZ") != nullptr ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
    ::setenv("TZ", "XST-14", 1);
    ::tzset();

    testing::internal::CaptureStdout();
    common::init_logging("trace", std::nullopt);
    const auto before = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    for (const Case& c : cases) {
        common::log(c.level, "[Test] a line");
    }
    const auto after = std::chrono::system_clock::now();
    const std::string out = testing::internal::GetCapturedStdout();

    if (saved_zone) {
        ::setenv("TZ", saved_zone->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();

    const std::vector<std::string> lines = text_lines(out);
    ASSERT_EQ(lines.size(), cases.size()) << out;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(lines[index]);
        const std::string& line = lines[index];
        ASSERT_EQ(line.size(), 27U + 1 + 5 + 1 + std::string("logging_test: [Test] a line").size());
        EXPECT_EQ(line.substr(28, 5), cases[index].expected_level_text);
        EXPECT_EQ(line.substr(34), "logging_test: [Test] a line");

        std::tm parts{};
        const char* parsed_to = ::strptime(line.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
        ASSERT_NE(parsed_to, nullptr);
        ASSERT_EQ(std::string(parsed_to, 9), std::string(".") + line.substr(20, 6) + "Z ");
        const auto stamp = std::chrono::system_clock::from_time_t(::timegm(&parts)) +
                           std::chrono::microseconds(std::stol(line.substr(20, 6)));
        EXPECT_LE(before, stamp);
        EXPECT_LE(stamp, after);
    }
}

TEST(LogModule, IsTheFolderUnderTheSourceTreeOrTheFileStem) {
    struct Case {
        const char* source_file;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"/work/orvane/engine/src/ipc/server.cpp", "ipc"},
        {"/work/orvane/engine/src/metal_engine/video/video_decoder.cpp", "metal_engine::video"},
        {"/work/orvane/engine/src/platform/gpu/device.cpp", "platform::gpu"},
        {"/work/orvane/engine/src/metal_engine/log_text.hpp", "metal_engine"},
        {"engine/src/settings/app_settings_store.cpp", "settings"},
        // The layers split out of the one engine folder keep its name.
        {"/work/orvane/engine/src/frame_loop/frame_loop.cpp", "engine"},
        {"/work/orvane/engine/src/app/startup.cpp", "engine"},
        {"/work/orvane/engine/src/engine_state/engine_state.cpp", "engine"},
        {"/work/orvane/engine/src/config/startup_switches.cpp", "engine"},
        {"/work/orvane/engine/src/frame_loop_extra/x.cpp", "frame_loop_extra"},
        // The last source tree wins: a checkout may sit in a folder named engine.
        {"/home/op/engine/src/build/engine/src/switcher/screen.cpp", "switcher"},
        {"/home/op/myengine/src/tool.cpp", "tool"},
        {"/work/orvane/engine/tests/common/logging_test.cpp", "logging_test"},
        {"/work/orvane/engine/src/main.cpp", "main"},
        {"bench/render_bench.cpp", "render_bench"},
        {"", "orvane"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::log_module_for(c.source_file), c.expected) << c.source_file;
    }
}

TEST_F(Logging, LineStreamLogsEachLineAtItsLevelFromWhereItWasMade) {
    testing::internal::CaptureStdout();
    common::init_logging("warn", log_file_);
    {
        common::LogLineStream warnings(common::LogLevel::warn);
        common::LogLineStream infos(common::LogLevel::info);
        warnings << "[Test] first " << 1 << '\n' << "[Test] second";
        infos << "[Test] filtered out\n";
        warnings << " and its end\n[Test] ";
        warnings << "unfinished at the end";
    }
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(log_messages(read_file(log_file_)),
              "[Test] first 1\n"
              "[Test] second and its end\n"
              "[Test] unfinished at the end\n");
    ASSERT_EQ(text_lines(out).size(), 3U) << out;
    for (const std::string& line : text_lines(out)) {
        const auto parsed = parse_log_line(line);
        ASSERT_TRUE(parsed.has_value()) << line;
        EXPECT_EQ(parsed->level, "WARN");
        EXPECT_EQ(parsed->module, "logging_test");
    }
}

TEST_F(Logging, EnvironmentLevelOverridesTheCommandLine) {
    using common::LogLevel;
    struct Case {
        std::optional<std::string> env;
        std::string cli;
        LogLevel lowest_enabled;  // off: nothing is written
    };
    const std::vector<Case> cases{
        {std::nullopt, "info", LogLevel::info},
        {std::nullopt, "TRACE", LogLevel::trace},
        {std::nullopt, " warning ", LogLevel::warn},
        {std::nullopt, "off", LogLevel::off},
        {"error", "debug", LogLevel::error},
        {"Debug", "error", LogLevel::debug},
        {"", "warn", LogLevel::warn},  // set but empty counts as unset
        {"off", "trace", LogLevel::off},
        {"loud", "trace", LogLevel::trace},  // an unknown word defers to the command line
        {"loud", "noisy", LogLevel::info},
        {std::nullopt, "loud", LogLevel::info},
    };
    const std::vector<LogLevel> severities{LogLevel::trace, LogLevel::debug, LogLevel::info,
                                           LogLevel::warn, LogLevel::error};
    for (const Case& c : cases) {
        SCOPED_TRACE("OV_LOG=" + c.env.value_or("(unset)") + " --log-level=" + c.cli);
        common::init_logging(c.cli, log_file_, c.env);
        for (LogLevel severity : severities) {
            const bool expected = c.lowest_enabled != LogLevel::off && severity >= c.lowest_enabled;
            EXPECT_EQ(common::log_enabled(severity), expected) << "severity " << static_cast<int>(severity);
        }
        EXPECT_FALSE(common::log_enabled(LogLevel::off));
    }
}

TEST_F(Logging, ProblemsAreLoggedInsteadOfStoppingStartUp) {
    common::init_logging("loud", log_file_);
    EXPECT_EQ(log_messages(read_file(log_file_)), "[Logging] ⚠ Unknown log level 'loud' from --log-level, using info\n");

    common::init_logging("info", log_file_, "chatty");
    EXPECT_EQ(log_messages(read_file(log_file_)),
              "[Logging] ⚠ Unknown log level 'loud' from --log-level, using info\n"
              "[Logging] ⚠ Unknown log level 'chatty' from OV_LOG, using --log-level\n");

    // A folder cannot be opened as a file, not even by root.
    const fs::path unreachable = directory_;
    testing::internal::CaptureStdout();
    common::init_logging("info", unreachable);
    common::log_info("[Test] still logging");
    const std::string out = log_messages(testing::internal::GetCapturedStdout());

    EXPECT_TRUE(out.starts_with("[Logging] ⚠ Failed to open log file " + unreachable.string()))
        << out;
    EXPECT_TRUE(out.ends_with("\n[Test] still logging\n")) << out;
}

TEST_F(Logging, LogFileIsReopenedForEveryLineSoItMayBeDeletedWhileRunning) {
    common::init_logging("info", log_file_);
    common::log_info("[Test] first");
    fs::remove(log_file_);
    common::log_info("[Test] second");
    fs::rename(log_file_, directory_ / "moved.log");
    common::log_info("[Test] third");

    EXPECT_EQ(log_messages(read_file(directory_ / "moved.log")), "[Test] second\n");
    EXPECT_EQ(log_messages(read_file(log_file_)), "[Test] third\n");
}

TEST_F(Logging, EngineLogPathComesFromTheEnvironmentOrTheHomeFolder) {
    struct Case {
        std::optional<std::string> log_file_env;
        std::optional<std::string> home;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases{
        {"/var/tmp/x.log", "/home/op", fs::path("/var/tmp/x.log")},
        {"  logs/run.log\t", "/home/op", fs::path("logs/run.log")},
        {"   ", "/home/op", fs::path("/home/op/Library/Logs/Orvane/engine-runtime.log")},
        {std::nullopt, "/home/op", fs::path("/home/op/Library/Logs/Orvane/engine-runtime.log")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log_file_env.value_or("(unset)"));
        EXPECT_EQ(common::resolve_engine_log_path({std::nullopt, c.log_file_env, c.home}), c.expected);
    }
}

TEST(EngineLogFile, ALastComponentThatNamesNoFileGetsTheDefaultName) {
    struct Case {
        fs::path resolved;
        fs::path expected;
    };
    const std::vector<Case> cases{
        {"/var/log/orvane/engine.log", "/var/log/orvane/engine.log"},
        {"engine.log", "engine.log"},
        {"/var/log/orvane/..", "/var/log/orvane/engine-runtime.log"},
        {"/var/log/orvane/.", "/var/log/orvane/engine-runtime.log"},
        {"/var/log/orvane/", "/var/log/orvane/engine-runtime.log"},
        {"..", "engine-runtime.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::engine_log_file_for(c.resolved), c.expected) << c.resolved;
    }
}

TEST_F(Logging, EngineTracingCreatesTheMissingFolderAndAnnouncesThePath) {
    const fs::path nested = directory_ / "a" / "b" / "engine.log";

    testing::internal::CaptureStderr();
    common::init_engine_tracing("info", {std::nullopt, nested.string(), std::nullopt});
    const std::string err = testing::internal::GetCapturedStderr();
    common::log_info("[Test] reached the file");

    EXPECT_EQ(err, "[Logging] Writing engine logs to " + nested.string() + "\n");
    EXPECT_EQ(log_messages(read_file(nested)), "[Test] reached the file\n");
}

TEST_F(Logging, EngineTracingFallsBackToStdoutWhenTheFolderCannotBeMade) {
    std::ofstream(directory_ / "plain-file") << "x";
    const fs::path under_a_file = directory_ / "plain-file" / "engine.log";

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    common::init_engine_tracing("info", {std::nullopt, under_a_file.string(), std::nullopt});
    common::log_info("[Test] stdout only");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(log_messages(out), "[Test] stdout only\n");
    EXPECT_EQ(err, "");
}

}  // namespace
