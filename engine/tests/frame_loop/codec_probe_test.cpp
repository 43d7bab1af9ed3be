#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "frame_loop/codec_probe.hpp"
#include "platform/av/test_clips.hpp"
#include "support/wait_until.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "orvane-probe-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(CodecProbe, PathIsAlwaysReadAsAFileNeverAsAnOption) {
    for (const char* path : {"-i", "-evil.mp4", "/media/clip one.mov", "http://example.com/a.mp4"}) {
        const auto arguments = engine::ffprobe_arguments("ffprobe", path);
        ASSERT_FALSE(arguments.empty());
        EXPECT_EQ(arguments.back(), std::string("file:") + path);
        EXPECT_EQ(arguments.front(), "ffprobe");
    }
}

TEST(CodecProbe, ParsesTheStreamFacts) {
    const auto probe = engine::parse_ffprobe_output(
        "codec_name=hevc\nwidth=1920\nheight=1080\navg_frame_rate=30000/1001\nduration=12.5\n");
    EXPECT_EQ(probe.codec_hint, "hevc");
    EXPECT_EQ(probe.width, 1920u);
    EXPECT_EQ(probe.height, 1080u);
    ASSERT_TRUE(probe.fps.has_value());
    EXPECT_NEAR(*probe.fps, 29.97, 0.01);
    EXPECT_EQ(probe.duration, 12.5);
    EXPECT_EQ(engine::parse_ffprobe_output("avg_frame_rate=0/0\nduration=N/A\nwidth=0\n"), engine::VideoLoadProbe{});
}

TEST(CodecProbe, ProbesARealClipEvenWhenItsNameStartsWithADash) {
    TempFolder folder;
    fs::copy_file(test_clips::h264(), folder.path() / "-clip.mp4");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    const auto probe = engine::probe_video_codec_hint("-clip.mp4", 10s, {});
    fs::current_path(previous);
    EXPECT_EQ(probe.codec_hint, "h264");
    EXPECT_EQ(probe.width, static_cast<std::uint32_t>(test_clips::kWidth));
    EXPECT_EQ(probe.height, static_cast<std::uint32_t>(test_clips::kHeight));
}

TEST(CodecProbe, ProbeThatNeverFinishesTimesOutWithNoHint) {
    TempFolder folder;
    const fs::path fifo = folder.path() / "stuck.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto probe = engine::probe_video_codec_hint(fifo, 300ms, {});
    EXPECT_EQ(probe, engine::VideoLoadProbe{});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(CodecProbePool, RefusesWorkBeyondItsBoundAndCancelsRunningProbesOnDestruction) {
    std::atomic<int> started{0};
    auto pool = std::make_unique<engine::CodecProbePool>(
        1, 1, [&](const std::string&, const std::function<bool()>& cancelled) {
            ++started;
            while (!cancelled()) std::this_thread::sleep_for(1ms);
            return engine::VideoLoadProbe{};
        });
    EXPECT_TRUE(pool->submit("a.mp4"));
    support::wait_until([&] { return started.load() != 0; }, 5s);
    ASSERT_EQ(started.load(), 1);
    EXPECT_TRUE(pool->submit("b.mp4"));   // waits in the one queue slot
    EXPECT_FALSE(pool->submit("c.mp4"));  // full: the caller loads without a hint
    pool.reset();                         // must not hang on the running probe
    EXPECT_EQ(started.load(), 1);
}

TEST(CodecProbePool, DeliversResultsInTheOrderTheyFinish) {
    engine::CodecProbePool pool(1, 8, [](const std::string& path, const std::function<bool()>&) {
        engine::VideoLoadProbe probe;
        probe.codec_hint = path;
        return probe;
    });
    ASSERT_TRUE(pool.submit("one"));
    ASSERT_TRUE(pool.submit("two"));
    std::vector<std::string> received;
    support::wait_until(
        [&] {
            while (auto result = pool.try_receive()) {
                EXPECT_EQ(result->second.codec_hint, result->first);
                received.push_back(result->first);
            }
            return received.size() >= 2;
        },
        5s);
    EXPECT_EQ(received, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
