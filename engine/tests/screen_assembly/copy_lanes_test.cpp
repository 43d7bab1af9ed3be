// The in-flight limits of the copy lanes, with the snapshot lane limited to
// one copy.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/logging.hpp"
#include "render_fixture.hpp"
#include "screen_assembly/async_blit.hpp"

namespace screen_assembly {
namespace {

using testing::RenderTest;

// A copy that stays unfinished until the test lets it finish.
class HeldCopy final : public InflightCopy {
public:
    explicit HeldCopy(std::shared_ptr<bool> done) : done_(std::move(done)) {}
    bool finished() const override { return *done_; }
    bool wait(std::chrono::milliseconds) const override { return *done_; }

private:
    std::shared_ptr<bool> done_;
};

// Sends the engine's log to a file of its own for one test.
class LogFile {
public:
    LogFile() : path_(std::filesystem::temp_directory_path() / ("orvane-lanes-" + std::to_string(::getpid()) + ".log")) {
        std::filesystem::remove(path_);
        common::init_logging("info", path_);
    }
    ~LogFile() {
        common::init_logging("info", std::nullopt);
        std::filesystem::remove(path_);
    }
    std::size_t count(std::string_view line) const {
        std::ifstream file(path_);
        std::stringstream text;
        text << file.rdbuf();
        std::size_t found = 0;
        for (auto at = text.str().find(line); at != std::string::npos; at = text.str().find(line, at + 1)) ++found;
        return found;
    }

private:
    std::filesystem::path path_;
};

class CopyLanes : public RenderTest {
protected:
    // Fresh lanes per test: nothing has used them yet.
    AsyncBlitLanes lanes{async_blit_limits_from({.base = std::nullopt, .snapshot = "1", .atlas = std::nullopt, .stream = std::nullopt})};
    BlitTextureCache cache;
};

TEST_F(CopyLanes, EachLaneLogsItsThrottleOnce) {
    LogFile log;
    const auto source = filled({1, 2, 3, 255});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(snapshot_texture_for_output_mapping(engine(), lanes, *source, "a", cache));
        engine().metal_device().device().finish();
        ASSERT_TRUE(snapshot_texture_for_atlas(engine(), lanes, *source, "b", cache));
        ASSERT_TRUE(snapshot_texture_for_stream(engine(), lanes, *source, "c", cache, false));
        engine().metal_device().device().finish();
    }
    common::log_info("flush");
    EXPECT_EQ(log.count("[AsyncBlit] In-flight command-buffer throttle enabled lane=snapshot (max=1)"), 1u);
    EXPECT_EQ(log.count("[AsyncBlit] In-flight command-buffer throttle enabled lane=atlas (max=3)"), 1u);
    EXPECT_EQ(log.count("[AsyncBlit] In-flight command-buffer throttle enabled lane=stream (max=3)"), 1u);
}

TEST_F(CopyLanes, AFullLaneRefusesInsteadOfWaiting) {
    ASSERT_EQ(lanes.max_inflight(AsyncBlitLane::Snapshot), 1u);
    const auto red = filled({255, 0, 0, 255});
    ASSERT_TRUE(snapshot_texture_for_output_mapping(engine(), lanes, *red, "main:pgm", cache));
    engine().metal_device().device().finish();

    // A copy the GPU has not finished yet holds the lane's only slot.
    const auto done = std::make_shared<bool>(false);
    std::unique_ptr<InflightCopy> pending = std::make_unique<HeldCopy>(done);
    ASSERT_TRUE(track_async_blit_command_buffer(lanes, pending, AsyncBlitLane::Snapshot));
    EXPECT_FALSE(lanes.try_acquire_slot(AsyncBlitLane::Snapshot));
    std::unique_ptr<InflightCopy> second = std::make_unique<HeldCopy>(done);
    EXPECT_FALSE(track_async_blit_command_buffer(lanes, second, AsyncBlitLane::Snapshot));
    EXPECT_TRUE(second) << "a refused copy stays with the caller to wait on";

    const auto green = filled({0, 255, 0, 255});
    const auto refused = snapshot_texture_for_output_mapping(engine(), lanes, *green, "main:pgm", cache);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Output mapping snapshot backpressure for 'main:pgm' (async blit queue full)");
    expect_pixel(pixel(*cache.at("main:pgm"), 0, 0), {255, 0, 0, 255}, 0, "the previous copy stays");

    *done = true;  // the held copy completes
    ASSERT_TRUE(snapshot_texture_for_output_mapping(engine(), lanes, *green, "main:pgm", cache));
    engine().metal_device().device().finish();
    expect_pixel(pixel(*cache.at("main:pgm"), 0, 0), {0, 255, 0, 255}, 0, "the next copy lands");
}

TEST_F(CopyLanes, DrainingStopsAtTheFirstUnfinishedCopy) {
    const auto finished = std::make_shared<bool>(true);
    const auto running = std::make_shared<bool>(false);
    InflightCopies buffers;
    buffers.push_back(std::make_unique<HeldCopy>(finished));
    buffers.push_back(std::make_unique<HeldCopy>(running));
    buffers.push_back(std::make_unique<HeldCopy>(finished));
    drain_completed_async_blits(buffers);
    EXPECT_EQ(buffers.size(), 2u) << "the finished front goes; the running one and the finished one behind it stay";
    *running = true;
    drain_completed_async_blits(buffers);
    EXPECT_TRUE(buffers.empty());
}

}  // namespace
}  // namespace screen_assembly
