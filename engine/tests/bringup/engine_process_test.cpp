#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_process.hpp"

namespace {

using namespace bringup;
namespace fs = std::filesystem;

// Everything a started engine needs to stay off the host's real ports and
// folders.
struct EngineFixture {
    TempDir dir;
    fs::path home = dir.path() / "home";
    std::uint16_t control_port = free_loopback_port();
    std::uint16_t web_port = free_loopback_port();

    EngineFixture() { fs::create_directories(home); }

    std::map<std::string, std::optional<std::string>> env() const {
        return {{"HOME", home.string()},
                {"OV_WEB_HOST", "127.0.0.1"},
                {"OV_WEB_PORT", std::to_string(web_port)}};
    }
    std::string socket_arg() const {
        std::string text = "--socket=127.0.0.1:";
        text += std::to_string(control_port);
        return text;
    }
    fs::path default_log_file() const { return home / "Library" / "Logs" / "Orvane" / "engine-runtime.log"; }
};

// Stops a running engine the way an operator would and answers its status.
std::optional<int> stop_with(EngineProcess& engine, int signal_number) {
    engine.send(signal_number);
    return engine.wait_exit(15s);
}

// --- command line -----------------------------------------------------------

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int expected_status;
    const char* expected_stdout;  // nullptr: not checked
    const char* expected_stderr;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CommandLineCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class EngineCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(EngineCommandLine, EndsBeforeStartingWithTheParsersStatus) {
    const CommandLineCase& test_case = GetParam();
    EngineFixture fixture;
    EngineProcess engine(fixture.dir.path(), test_case.args, fixture.env());

    ASSERT_EQ(engine.wait_exit(), test_case.expected_status) << engine.err();
    if (test_case.expected_stdout != nullptr) {
        EXPECT_NE(engine.out().find(test_case.expected_stdout), std::string::npos) << engine.out();
    }
    if (test_case.expected_stderr != nullptr) {
        EXPECT_NE(engine.err().find(test_case.expected_stderr), std::string::npos) << engine.err();
    }
    // Nothing of the engine started: no log folder, no settings, no media.
    EXPECT_TRUE(fs::is_empty(fixture.home));
}

INSTANTIATE_TEST_SUITE_P(
    Options, EngineCommandLine,
    ::testing::Values(
        CommandLineCase{"help", {"--help"}, 0, "Usage: engine [OPTIONS]", nullptr},
        CommandLineCase{"help_lists_socket", {"--help"}, 0, "TCP bind address for IPC (format: host:port)", nullptr},
        CommandLineCase{"help_with_valid_options", {"--demo", "-h"}, 0, "--log-level LOG_LEVEL", nullptr},
        CommandLineCase{"no_metal_renderer_is_unknown", {"--no-metal-renderer"}, 2, nullptr, "--no-metal-renderer"},
        CommandLineCase{"stray_argument", {"extra"}, 2, nullptr, "extra"},
        CommandLineCase{"missing_socket_value", {"--socket"}, 2, nullptr, "--socket"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- start and orderly shutdown ---------------------------------------------

struct SignalCase {
    const char* name;
    int signal_number;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SignalCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class EngineSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EngineSignals, StartsServesAndShutsDownInOrder) {
    const SignalCase& test_case = GetParam();
    EngineFixture fixture;
    EngineProcess engine(fixture.dir.path(), {fixture.socket_arg()}, fixture.env());

    ASSERT_TRUE(await_connectable(fixture.control_port)) << engine.out() << engine.err();
    EXPECT_TRUE(await_connectable(fixture.web_port));
    EXPECT_TRUE(fs::is_regular_file(fixture.home / "Documents" / "ORVANE" / "Preferences" / "settings.json"));
    EXPECT_TRUE(fs::is_directory(fixture.home / "Documents" / "ORVANE" / "media" / "thumbnails"));
    EXPECT_TRUE(fs::is_directory(fixture.home / "Documents" / "Orvane" / "presets"));

    const std::optional<int> status = stop_with(engine, test_case.signal_number);
    ASSERT_EQ(status, 0) << engine.out() << engine.err();

    const std::string out = engine.out();
    std::string received = "Received signal ";
    received += std::to_string(test_case.signal_number);
    received += ", shutting down gracefully...";
    EXPECT_NE(out.find(received), std::string::npos) << out;
    EXPECT_NE(out.find("[Engine] \u2713 Shutdown complete"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "colour codes in: " << out;
    EXPECT_EQ(engine.err().find("[Engine] Failed to start"), std::string::npos);

    const std::string log = read_text(fixture.default_log_file());
    EXPECT_NE(log.find("[Storage] Initialized at: \""), std::string::npos) << log;
    EXPECT_NE(log.find(received), std::string::npos) << log;
    EXPECT_FALSE(connects_to(fixture.control_port));
}

INSTANTIATE_TEST_SUITE_P(Termination, EngineSignals,
                         ::testing::Values(SignalCase{"sigint", SIGINT}, SignalCase{"sigterm", SIGTERM},
                                           SignalCase{"sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineLogFile, EnvironmentOverrideMovesTheLog) {
    EngineFixture fixture;
    const fs::path chosen = fixture.dir.path() / "logs" / "custom.log";
    auto env = fixture.env();
    env["OV_ENGINE_LOG_FILE"] = chosen.string();
    EngineProcess engine(fixture.dir.path(), {fixture.socket_arg()}, env);

    ASSERT_TRUE(await_connectable(fixture.control_port)) << engine.out() << engine.err();
    ASSERT_EQ(stop_with(engine, SIGTERM), 0);
    EXPECT_NE(read_text(chosen).find("[Engine] Applied main composition settings: 1920x1080@60fps"), std::string::npos);
    EXPECT_FALSE(fs::exists(fixture.default_log_file()));
    std::string announced = "[Logging] Writing engine logs to ";
    announced += chosen.string();
    EXPECT_NE(engine.err().find(announced), std::string::npos) << engine.err();
}

TEST(EngineWarmup, CountsTheMediaLibraryOnceInTheBackground) {
    EngineFixture fixture;
    const fs::path media = fixture.home / "Documents" / "ORVANE" / "media";
    fs::create_directories(media / "Show A");
    std::ofstream(media / "clip1.mov") << "x";
    std::ofstream(media / "still.png") << "x";
    EngineProcess engine(fixture.dir.path(), {fixture.socket_arg()}, fixture.env());

    EXPECT_TRUE(engine.await_stdout("[Startup] Orvane Display warm-up discovered 0 source(s)")) << engine.out();
    EXPECT_EQ(count_occurrences(engine.out(), "[Startup] Storage warm-up discovered 2 media file(s)"), 1U);
    // The engine's own thumbnails folder is not a media folder.
    EXPECT_EQ(count_occurrences(engine.out(), "[Startup] Storage warm-up discovered 1 folder(s)"), 1U);
    EXPECT_EQ(stop_with(engine, SIGTERM), 0);
}

// --- failures that leave the engine running ---------------------------------

TEST(EngineControlSocket, PortInUseIsLoggedAndTheEngineRunsOn) {
    EngineFixture fixture;
    const PortHolder taken;
    std::string socket = "--socket=127.0.0.1:";
    socket += std::to_string(taken.port());
    EngineProcess engine(fixture.dir.path(), {socket}, fixture.env());

    EXPECT_TRUE(engine.await_stdout("[IPC] Control server failed on 127.0.0.1:")) << engine.out();
    ASSERT_TRUE(await_connectable(fixture.web_port)) << engine.out();
    EXPECT_TRUE(engine.running());
    EXPECT_EQ(stop_with(engine, SIGTERM), 0);
}

TEST(EngineControlSocket, MalformedAddressIsLoggedAndTheEngineRunsOn) {
    EngineFixture fixture;
    EngineProcess engine(fixture.dir.path(), {"--socket", "no-port-here"}, fixture.env());

    EXPECT_TRUE(engine.await_stdout("[IPC] Control server failed on no-port-here")) << engine.out();
    ASSERT_TRUE(await_connectable(fixture.web_port)) << engine.out();
    EXPECT_EQ(stop_with(engine, SIGINT), 0);
}

// --- fatal stops ------------------------------------------------------------

TEST(EngineStorage, UnwritableHomeStopsWithStatus101) {
    EngineFixture fixture;
    // A regular file where a folder must go defeats even a root user.
    const fs::path blocker = fixture.dir.path() / "blocker";
    std::ofstream(blocker) << "not a folder";
    auto env = fixture.env();
    env["HOME"] = (blocker / "home").string();
    EngineProcess engine(fixture.dir.path(), {fixture.socket_arg()}, env);

    ASSERT_EQ(engine.wait_exit(), 101) << engine.out() << engine.err();
    const std::string err = engine.err();
    EXPECT_EQ(count_occurrences(err, "Failed to initialize storage manager: "), 1U) << err;
    EXPECT_EQ(err.find("[Engine] Failed to start"), std::string::npos) << err;
    EXPECT_EQ(engine.out().find("[Web] Starting embedded web server"), std::string::npos);
    EXPECT_FALSE(connects_to(fixture.control_port));
}

// --- log levels -------------------------------------------------------------

struct LogLevelCase {
    const char* name;
    const char* cli_level;
    std::optional<std::string> env_level;
    bool info_lines_expected;
    const char* expected_warning;  // nullptr: none expected
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LogLevelCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class EngineLogLevel : public ::testing::TestWithParam<LogLevelCase> {};

TEST_P(EngineLogLevel, FiltersWhatReachesTheLog) {
    const LogLevelCase& test_case = GetParam();
    EngineFixture fixture;
    auto env = fixture.env();
    env["OV_LOG"] = test_case.env_level;
    std::string level = "--log-level=";
    level += test_case.cli_level;
    EngineProcess engine(fixture.dir.path(), {fixture.socket_arg(), level}, env);

    ASSERT_TRUE(await_connectable(fixture.control_port)) << engine.out() << engine.err();
    ASSERT_EQ(stop_with(engine, SIGTERM), 0);

    const std::string log = read_text(fixture.default_log_file());
    EXPECT_EQ(log.find("[Storage] Initialized at:") != std::string::npos, test_case.info_lines_expected) << log;
    if (test_case.expected_warning != nullptr) {
        EXPECT_NE(log.find(test_case.expected_warning), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, EngineLogLevel,
    ::testing::Values(
        LogLevelCase{"unknown_word_falls_back_to_info", "loud", std::nullopt, true,
                     "[Logging] \u26a0 Unknown log level 'loud' from --log-level, using info"},
        LogLevelCase{"error_hides_info", "error", std::nullopt, false, nullptr},
        LogLevelCase{"environment_overrides_command_line_down", "info", "error", false, nullptr},
        LogLevelCase{"environment_overrides_command_line_up", "error", "debug", true, nullptr},
        LogLevelCase{"unknown_environment_word_uses_command_line", "info", "chatty", true,
                     "[Logging] \u26a0 Unknown log level 'chatty' from OV_LOG, using --log-level"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
