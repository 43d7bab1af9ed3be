#include <cmath>

#include <gtest/gtest.h>

#include "platform/av/media_probe.hpp"
#include "platform/av/test_clips.hpp"

namespace {

using platform::av::fourcc;
using platform::av::probe_media;

TEST(MediaProbe, ReportsSizeRateDurationAndCodecOfEachClip) {
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::uint32_t codec;
        bool audio;
    };
    const Case cases[] = {
        {"h264", test_clips::h264(), fourcc('a', 'v', 'c', '1'), true},
        {"hevc", test_clips::hevc(), fourcc('h', 'v', 'c', '1'), false},
        {"prores", test_clips::prores(), fourcc('a', 'p', 'c', 'n'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty()) << "ffmpeg could not make the clip";
        auto probe = probe_media(c.path);
        ASSERT_TRUE(probe) << probe.error();
        EXPECT_TRUE(probe->has_video);
        EXPECT_EQ(probe->has_audio, c.audio);
        EXPECT_EQ(probe->width, 320u);
        EXPECT_EQ(probe->height, 240u);
        EXPECT_DOUBLE_EQ(probe->nominal_fps, 25.0);
        EXPECT_NEAR(probe->duration_secs, 2.0, 0.05);
        EXPECT_EQ(probe->codec_fourcc, c.codec);
    }
}

TEST(MediaProbe, AudioOnlyFileHasSoundAndNoPicture) {
    auto probe = probe_media(test_clips::audio_only());
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_FALSE(probe->has_video);
    EXPECT_TRUE(probe->has_audio);
    EXPECT_EQ(probe->audio_sample_rate, 48000u);
    EXPECT_NEAR(probe->duration_secs, 2.0, 0.05);
}

TEST(MediaProbe, UnreadableFilesFailWithAReason) {
    const std::filesystem::path missing = test_clips::cache_folder() / "missing.mp4";
    for (const auto& path : {missing, test_clips::truncated(), test_clips::not_a_video(), test_clips::cache_folder()}) {
        SCOPED_TRACE(path.string());
        auto probe = probe_media(path);
        ASSERT_FALSE(probe);
        EXPECT_TRUE(probe.error().starts_with("Failed to")) << probe.error();
    }
}

TEST(MediaProbe, NamesThatLookLikeOtherProtocolsStayLocalFiles) {
    // "concat:" would make FFmpeg read other files; only the file protocol is allowed.
    auto probe = probe_media("concat:" + test_clips::h264().string());
    ASSERT_FALSE(probe);
    EXPECT_TRUE(probe.error().starts_with("Failed to")) << probe.error();
}

}  // namespace
