#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/cleanup.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/engine_state.hpp"
#include "frame_loop/frame_loop.hpp"
#include "app/service_startup.hpp"
#include "app/startup.hpp"
#include "engine_process.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/video/decoder_threads.hpp"
#include "presets/preset_manager.hpp"
#include "storage/storage_manager.hpp"

// The start-up's parts that the running binary cannot be steered into from
// outside: a returned start-up error, a shutdown command, and clean-up of
// receivers that this engine started.
namespace {

using namespace bringup;
using namespace std::chrono_literals;

std::unique_ptr<engine::EngineState> make_state(const std::filesystem::path& home, settings::AppSettings loaded = {}) {
    auto storage = storage::StorageManager::create(home / "media");
    auto presets = presets::PresetManager::create(home);
    return engine::EngineState::create_from_settings(
        std::move(loaded), engine::Capabilities{}, common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity),
        std::make_shared<storage::StorageManager>(std::move(*storage)),
        std::make_shared<presets::PresetManager>(std::move(*presets)), std::nullopt);
}

// Runs report_startup_failure with standard error sent to a file.
std::pair<int, std::string> report_to_file(const engine::StartupFailure& failure, const std::filesystem::path& file) {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    std::FILE* capture = std::fopen(file.c_str(), "w");
    ::dup2(::fileno(capture), STDERR_FILENO);
    const int status = engine::report_startup_failure(failure);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(capture);
    return {status, read_text(file)};
}

struct FailureCase {
    const char* name;
    engine::StartupFailure failure;
    int expected_status;
    const char* expected_stderr;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FailureCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class StartupFailureReport : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailureReport, WritesOneLineAndChoosesTheStatus) {
    const FailureCase& test_case = GetParam();
    TempDir dir;
    const auto [status, text] = report_to_file(test_case.failure, dir.path() / "stderr.txt");
    EXPECT_EQ(status, test_case.expected_status);
    EXPECT_EQ(text, test_case.expected_stderr);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StartupFailureReport,
    ::testing::Values(
        FailureCase{"render_loop",
                    {engine::StartupFailure::Kind::returned, "Render loop panicked"},
                    1,
                    "[Engine] Failed to start: Render loop panicked\n"},
        FailureCase{"storage",
                    {engine::StartupFailure::Kind::fatal, "Failed to initialize storage manager: no room"},
                    101,
                    "Failed to initialize storage manager: no room\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameLoop, EndsWhenTheShutdownCommandSetsTheStateFlag) {
    TempDir dir;
    auto state = make_state(dir.path());
    // The request may land before or during the first tick; either way the
    // loop must notice it after pacing and return.
    metal_engine::video::DecoderThreads decoder_threads;
    auto renderer = metal_engine::MetalEngine::create(640, 360, std::chrono::steady_clock::now());
    ASSERT_TRUE(renderer.has_value()) << renderer.error();
    engine::FrameLoopContext context(*state, **renderer, decoder_threads, false);
    std::thread commander([&state] { state->status.request_shutdown(); });
    const auto started = std::chrono::steady_clock::now();
    engine::run_frame_loop(context);
    const auto took = std::chrono::steady_clock::now() - started;
    commander.join();
    EXPECT_LT(took, 2s);
    EXPECT_FALSE(engine::SHUTDOWN_REQUESTED.load());
}

// A child that sleeps until it is killed.
pid_t spawn_sleeper() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

TEST(Cleanup, StopsOnlyTheAnnouncementsThisEngineStarted) {
    TempDir dir;
    auto state = make_state(dir.path());
    const pid_t ours = spawn_sleeper();
    const pid_t other_engines = spawn_sleeper();
    airplay::NativeReceiverHandle handle;
    handle.announcement_pids.push_back(ours);
    const auto running = handle.running;
    state->devices->native_airplay_receivers.write()->emplace("airplay_orvane1", std::move(handle));

    engine::run_engine_cleanup(*state);

    EXPECT_FALSE(running->load());
    EXPECT_TRUE(state->devices->native_airplay_receivers.read()->empty());
    // Reaped by the clean-up: no such child is left to wait for.
    EXPECT_EQ(::waitpid(ours, nullptr, WNOHANG), -1);
    EXPECT_EQ(::kill(other_engines, 0), 0);
    ::kill(other_engines, SIGKILL);
    ::waitpid(other_engines, nullptr, 0);
}

struct ReceiverNameCase {
    const char* name;
    std::optional<std::string> saved_name;
    std::string expected_name;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReceiverNameCase& test_case, std::ostream* out) {
    *out << test_case.name;
}

class DefaultAirPlayReceivers : public ::testing::TestWithParam<ReceiverNameCase> {};

TEST_P(DefaultAirPlayReceivers, AreConfiguredOnceWithTrimmedNames) {
    const ReceiverNameCase& test_case = GetParam();
    TempDir dir;
    settings::AppSettings loaded;
    if (test_case.saved_name) {
        loaded.airplay_receiver_names["airplay_orvane1"] = *test_case.saved_name;
    }
    loaded.airplay_receiver_names["some_other_receiver"] = "Ignored";
    auto state = make_state(dir.path(), loaded);

    engine::register_default_airplay_receivers(*state->devices, state->persisted);
    engine::register_default_airplay_receivers(*state->devices, state->persisted);
    engine::queue_airplay_autostart_requests(*state->devices, loaded.airplay);

    const auto receivers = *state->devices->airplay_receivers.read();
    ASSERT_EQ(receivers.size(), 2U);
    EXPECT_EQ(receivers.at("airplay_orvane1").name, test_case.expected_name);
    EXPECT_EQ(receivers.at("airplay_orvane1").port, 7010);
    EXPECT_EQ(receivers.at("airplay_orvane2").name, "ORVANE2");
    EXPECT_EQ(receivers.at("airplay_orvane2").port, 7020);

    const auto requests = state->devices->airplay_requests.take_all();
    ASSERT_EQ(requests.size(), 2U);
    for (const auto& request : requests) {
        EXPECT_EQ(request.resolution, "1920x1080@30");
        EXPECT_EQ(request.rtsp_port, request.http_port);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultAirPlayReceivers,
                         ::testing::Values(ReceiverNameCase{"none_saved", std::nullopt, "ORVANE1"},
                                           ReceiverNameCase{"blanks_around", "  Stage Left \t", "Stage Left"},
                                           ReceiverNameCase{"blanks_only", "   ", "ORVANE1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultAirPlayReceivers, AutoStartOffQueuesNothing) {
    TempDir dir;
    settings::AppSettings loaded;
    loaded.airplay.auto_start = false;
    auto state = make_state(dir.path(), loaded);
    engine::register_default_airplay_receivers(*state->devices, state->persisted);
    engine::queue_airplay_autostart_requests(*state->devices, loaded.airplay);
    EXPECT_EQ(state->devices->airplay_receivers.read()->size(), 2U);
    EXPECT_TRUE(state->devices->airplay_requests.take_all().empty());
}

}  // namespace
