#include "common/logging.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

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

TEST_F(Logging, AppendsBareMessageLinesAtOrAboveTheLevel) {
    std::ofstream(log_file_) << "from an earlier run\n";

    common::init_logging("info", log_file_);
    common::log_debug("[Test] below the level");
    common::log_info("[Test] braces {} stay as written");
    common::log_warn("[Test] ⚠ marked");
    common::log(common::LogLevel::off, "[Test] tagged off");

    EXPECT_EQ(read_file(log_file_),
              "from an earlier run\n"
              "[Test] braces {} stay as written\n"
              "[Test] ⚠ marked\n");
}

TEST_F(Logging, WritesTheSameBareLinesToStdout) {
    testing::internal::CaptureStdout();
    common::init_logging("debug", std::nullopt);
    common::log_debug("[Test] ✓ plain");
    common::log_error("[Test] ✗ failed");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, "[Test] ✓ plain\n[Test] ✗ failed\n");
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
        if (c.env) {
            ::setenv("OV_LOG", c.env->c_str(), 1);
        } else {
            ::unsetenv("OV_LOG");
        }
        common::init_logging(c.cli, log_file_);
        for (LogLevel severity : severities) {
            const bool expected = c.lowest_enabled != LogLevel::off && severity >= c.lowest_enabled;
            EXPECT_EQ(common::log_enabled(severity), expected) << "severity " << static_cast<int>(severity);
        }
        EXPECT_FALSE(common::log_enabled(LogLevel::off));
    }
}

TEST_F(Logging, ProblemsAreLoggedInsteadOfStoppingStartUp) {
    common::init_logging("loud", log_file_);
    EXPECT_EQ(read_file(log_file_), "[Logging] ⚠ Unknown log level 'loud' from --log-level, using info\n");

    ::setenv("OV_LOG", "chatty", 1);
    common::init_logging("info", log_file_);
    EXPECT_EQ(read_file(log_file_),
              "[Logging] ⚠ Unknown log level 'loud' from --log-level, using info\n"
              "[Logging] ⚠ Unknown log level 'chatty' from OV_LOG, using --log-level\n");

    ::unsetenv("OV_LOG");
    // A folder cannot be opened as a file, not even by root.
    const fs::path unreachable = directory_;
    testing::internal::CaptureStdout();
    common::init_logging("info", unreachable);
    common::log_info("[Test] still logging");
    const std::string out = testing::internal::GetCapturedStdout();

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

    EXPECT_EQ(read_file(directory_ / "moved.log"), "[Test] second\n");
    EXPECT_EQ(read_file(log_file_), "[Test] third\n");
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
        if (c.log_file_env) {
            ::setenv("OV_ENGINE_LOG_FILE", c.log_file_env->c_str(), 1);
        } else {
            ::unsetenv("OV_ENGINE_LOG_FILE");
        }
        ::setenv("HOME", c.home->c_str(), 1);
        EXPECT_EQ(common::resolve_engine_log_path(), c.expected);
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
    ::setenv("OV_ENGINE_LOG_FILE", nested.c_str(), 1);

    testing::internal::CaptureStderr();
    common::init_engine_tracing("info");
    const std::string err = testing::internal::GetCapturedStderr();
    common::log_info("[Test] reached the file");

    EXPECT_EQ(err, "[Logging] Writing engine logs to " + nested.string() + "\n");
    EXPECT_EQ(read_file(nested), "[Test] reached the file\n");
}

TEST_F(Logging, EngineTracingFallsBackToStdoutWhenTheFolderCannotBeMade) {
    std::ofstream(directory_ / "plain-file") << "x";
    ::setenv("OV_ENGINE_LOG_FILE", (directory_ / "plain-file" / "engine.log").c_str(), 1);

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    common::init_engine_tracing("info");
    common::log_info("[Test] stdout only");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(out, "[Test] stdout only\n");
    EXPECT_EQ(err, "");
}

}  // namespace
