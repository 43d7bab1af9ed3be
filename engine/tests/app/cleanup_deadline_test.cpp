#include "app/cleanup.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>

#include "support/scoped_env.hpp"

// The end of the engine: the clean-up leaves the newest settings on disk,
// and a clean-up that overruns its limit is cut short.

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CleanupDeadline, RunsTheActionWhenItIsNotDisarmedInTime) {
    std::promise<void> expired;
    auto fired = expired.get_future();
    engine::CleanupDeadline deadline(0ms, [&expired] { expired.set_value(); });
    // The limit is zero, so the action runs at once; the wait is only a net.
    EXPECT_EQ(fired.wait_for(60s), std::future_status::ready);
}

TEST(CleanupDeadline, ACleanupThatEndsInTimeNeverRunsTheAction) {
    std::atomic<bool> fired{false};
    {
        engine::CleanupDeadline deadline(std::chrono::hours(1), [&fired] { fired = true; });
    }
    EXPECT_FALSE(fired.load());
}

TEST(Cleanup, WritesTheNewestSettingsHandedToTheWriterBeforeItEnds) {
    std::string pattern = (fs::path(::testing::TempDir()) / "orvane-cleanup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;
    ScopedEnv env{"HOME"};
    ScopedEnv::set("HOME", home.string());
    {
        auto state = engine::EngineState::create_from_settings(
            {}, engine::Capabilities{}, common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity),
            nullptr, nullptr, home.string());
        for (double fps : {25.0, 48.0, 50.0}) {
            settings::AppSettings changed = *state->persisted.settings.read();
            changed.composition.target_fps = fps;
            state->persisted.settings_writer.submit(std::move(changed), "");
        }
        engine::run_engine_cleanup(*state);

        std::ostringstream sink;
        auto saved = settings::AppSettings::load(home, settings::SettingsLog{sink, sink});
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(saved->composition.target_fps, 50.0);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}  // namespace
