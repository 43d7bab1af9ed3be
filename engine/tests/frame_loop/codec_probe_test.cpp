#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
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

// One stream of the prober's JSON report, with the format's duration.
std::string report(const std::string& stream_members, const std::string& format_members = "") {
    return R"({"programs":[],"streams":[{)" + stream_members + R"(}],"format":{)" + format_members + "}}";
}

TEST(CodecProbe, ReadsHintAndAlphaFromCodecNameTagAndPixelFormat) {
    struct Case {
        const char* stream;
        std::optional<std::string> hint;
        std::optional<bool> alpha;
    };
    const Case cases[] = {
        {R"("codec_name":"hap","codec_tag_string":"Hap1")", "hap", std::nullopt},
        {R"("codec_name":"","codec_tag_string":"DXD3")", "dxv", std::nullopt},
        {R"("codec_name":"dxv","codec_tag_string":"[0][0][0][0]")", "dxv", std::nullopt},
        {R"("codec_tag_string":"YCG6")", "dxv", std::nullopt},
        {R"("codec_name":" NotchLC ")", "notchlc", std::nullopt},
        {R"("codec_name":"","codec_tag_string":"nclc")", "notchlc", std::nullopt},
        {R"("codec_name":"prores","codec_tag_string":"apch","pix_fmt":"yuv422p10le")", "prores", false},
        {R"("codec_name":"prores","codec_tag_string":"ap4h","pix_fmt":"yuv422p10le")", "prores", true},
        {R"("codec_name":"prores","codec_tag_string":"AP4X")", "prores", true},
        {R"("codec_name":"prores","codec_tag_string":"apcn","pix_fmt":"")", "prores", std::nullopt},
        {R"("codec_name":"prores","codec_tag_string":"apcn","pix_fmt":"yuva444p12le")", "prores", true},
        {R"("codec_name":"","codec_tag_string":"apco")", "apco", std::nullopt},
        {R"("codec_name":"h264","codec_tag_string":"avc1","pix_fmt":"yuva420p")", "h264", std::nullopt},
        {R"("codec_name":7,"codec_tag_string":null)", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const auto probe = engine::parse_ffprobe_output(report(c.stream));
        EXPECT_EQ(probe.codec_hint, c.hint);
        EXPECT_EQ(probe.has_alpha, c.alpha);
    }
}

TEST(CodecProbe, ReadsSizesRatesAndDurations) {
    struct Case {
        std::string stream;
        std::string format;
        std::optional<std::uint32_t> width, height;
        std::optional<double> fps, duration;
    };
    const Case cases[] = {
        {R"("width":0,"height":1080)", "", std::nullopt, 1080u, std::nullopt, std::nullopt},
        {R"("width":-4,"height":4294967296)", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"("width":1920.5,"height":"1080")", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"("width":4294967295,"height":1)", "", 4294967295u, 1u, std::nullopt, std::nullopt},
        {R"("avg_frame_rate":"0/0","r_frame_rate":"25/1")", "", std::nullopt, std::nullopt, 25.0, std::nullopt},
        {R"("avg_frame_rate":" 30000 / 1001 ")", "", std::nullopt, std::nullopt, 30000.0 / 1001.0, std::nullopt},
        {R"("avg_frame_rate":"25")", "", std::nullopt, std::nullopt, 25.0, std::nullopt},
        {R"("avg_frame_rate":"0/1","r_frame_rate":"1/0")", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"("avg_frame_rate":"-25/1","r_frame_rate":"x/1")", "", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"", R"("duration":"12.5")", std::nullopt, std::nullopt, std::nullopt, 12.5},
        {R"("duration":"4.000000")", R"("duration":"12.5")", std::nullopt, std::nullopt, std::nullopt, 4.0},
        {R"("duration":3)", "", std::nullopt, std::nullopt, std::nullopt, 3.0},
        {R"("duration":"-1")", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"("duration":"N/A")", R"("duration":" 7 ")", std::nullopt, std::nullopt, std::nullopt, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream + " | " + c.format);
        const auto probe = engine::parse_ffprobe_output(report(c.stream, c.format));
        EXPECT_EQ(probe.width, c.width);
        EXPECT_EQ(probe.height, c.height);
        EXPECT_EQ(probe.fps, c.fps);
        EXPECT_EQ(probe.duration, c.duration);
    }
}

TEST(CodecProbe, AReportWithoutAVideoStreamGivesNoFacts) {
    for (const char* text : {"", "not json", "[]", R"({"streams":[]})", R"({"streams":{}})", R"({"streams":[3]})",
                             R"({"format":{"duration":"5"}})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(engine::parse_ffprobe_output(text), engine::VideoLoadProbe{});
    }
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
    EXPECT_EQ(probe.has_alpha, std::nullopt);
    EXPECT_TRUE(probe.fps.has_value());
    EXPECT_TRUE(probe.duration.has_value());
}

TEST(CodecProbe, AProResClipWithoutAlphaIsHintedAsSuch) {
    const auto probe = engine::probe_video_codec_hint(test_clips::prores(), 10s, {});
    EXPECT_EQ(probe.codec_hint, "prores");
    EXPECT_EQ(probe.has_alpha, false);
    EXPECT_EQ(probe.width, static_cast<std::uint32_t>(test_clips::kWidth));
}

TEST(CodecProbe, ACandidateThatFailsGivesWayToTheNext) {
    TempFolder folder;
    const fs::path failing = folder.path() / "failing-prober";
    {
        std::ofstream script(failing);
        script << "#!/bin/sh\necho '{\"streams\":[{\"codec_name\":\"wrong\"}]}'\nexit 1\n";
    }
    fs::permissions(failing, fs::perms::owner_all);
    const std::vector<std::string> overrides{failing.string()};
    const auto probe = engine::probe_video_codec_hint(test_clips::h264(), 10s, {}, overrides);
    EXPECT_EQ(probe.codec_hint, "h264");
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
