#include "common/logging.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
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
        if (const char* value = std::getenv("OV_LOG")) {
            saved_env_ = value;
        }
        ::unsetenv("OV_LOG");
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
        if (saved_env_) {
            ::setenv("OV_LOG", saved_env_->c_str(), 1);
        } else {
            ::unsetenv("OV_LOG");
        }
    }

    std::optional<std::string> saved_env_;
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
        {"loud", "trace", LogLevel::info},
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
              "[Logging] ⚠ Unknown log level 'chatty' from OV_LOG, using info\n");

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

}  // namespace
