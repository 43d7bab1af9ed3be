#include <cstdlib>

#include <gtest/gtest.h>

#include "common/env.hpp"
#include "metal_engine/video/video_load.hpp"
#include "platform/av/test_clips.hpp"

namespace {

using namespace metal_engine::video;

// Records which decoders a load tried; the clip decoder can be made to fail.
struct FactoryLog {
    std::vector<std::string> attempts;
    std::optional<std::string> last_hint;
    std::optional<bool> last_alpha;
    bool avfoundation_fails = false;
    DecoderThreads decoder_threads;
};

VideoLoadRequest request_for(std::string id, std::filesystem::path path, std::optional<std::string> hint) {
    VideoLoadRequest request;
    request.clip_id = std::move(id);
    request.path = std::move(path);
    request.codec_hint = std::move(hint);
    return request;
}

VideoDecoderFactory recording_factory(FactoryLog& log) {
    VideoDecoderFactory real = default_video_decoder_factory(nullptr, log.decoder_threads);
    VideoDecoderFactory factory;
    factory.avfoundation = [&log, real](const std::filesystem::path& path, std::optional<std::string> hint,
                                        std::optional<bool> alpha, std::string key) -> common::Result<VideoDecoderBackend> {
        log.attempts.push_back("avfoundation");
        log.last_hint = hint;
        log.last_alpha = alpha;
        if (log.avfoundation_fails) return common::fail("no decoder");
        return real.avfoundation(path, hint, alpha, key);
    };
    factory.ffmpeg = [&log](const std::filesystem::path&) -> common::Result<VideoDecoderBackend> {
        log.attempts.push_back("ffmpeg");
        return common::fail("ffmpeg missing");
    };
    factory.dxv = [&log](const std::filesystem::path&, std::optional<DxvStreamHint>,
                         std::string) -> common::Result<VideoDecoderBackend> {
        log.attempts.push_back("dxv");
        return common::fail("bad dxv");
    };
    return factory;
}

TEST(VideoLoad, CodecHintNormalisation) {
    EXPECT_FALSE(normalize_video_codec_hint(std::nullopt));
    EXPECT_FALSE(normalize_video_codec_hint(std::string("  ")));
    EXPECT_EQ(normalize_video_codec_hint(std::string(" NCLC ")), "notchlc");
    for (const char* dxv : {"DXV", "dxv3", "dxd5", "Ycg6"}) EXPECT_EQ(normalize_video_codec_hint(std::string(dxv)), "dxv");
    EXPECT_EQ(normalize_video_codec_hint(std::string("H264")), "h264");
    EXPECT_EQ(prores_alpha_hint_from_codec_hint("ap4h"), true);
    EXPECT_FALSE(prores_alpha_hint_from_codec_hint("apch"));
}

TEST(VideoLoad, LoadsOnceAndAppliesAPendingPlaybackMode) {
    FactoryLog log;
    LoadedVideos loaded;
    loaded.pending_video_playback_modes["clip"] = PlaybackMode::Hold;
    VideoLoadRequest request{"clip", test_clips::h264(), std::string(" NCLC "), std::nullopt, 320, 240, 25.0, 2.0};
    ASSERT_TRUE(load_video_with_probe_hint(loaded, recording_factory(log), request, std::nullopt));
    EXPECT_EQ(log.last_hint, "notchlc");
    EXPECT_TRUE(loaded.pending_video_playback_modes.empty());
    ASSERT_TRUE(loaded.videos.contains("clip"));
    EXPECT_EQ(loaded.videos.at("clip").playback_mode(), PlaybackMode::Loop) << "the mode is applied by command";
    request.path = test_clips::hevc();
    ASSERT_TRUE(load_video_with_probe_hint(loaded, recording_factory(log), request, std::nullopt));
    EXPECT_EQ(log.attempts.size(), 1u) << "a second load of the id reuses the decoder";
    EXPECT_FALSE(is_video_dxv_source(loaded, "clip"));
    EXPECT_FALSE(is_video_dxv_source(loaded, "other"));
}

TEST(VideoLoad, RoutesAndTheirFailureMessages) {
    const std::string path = (test_clips::cache_folder() / "show.dxv.mov").string();
    {
        FactoryLog log;
        LoadedVideos loaded;
        auto result = load_video_with_probe_hint(loaded, recording_factory(log), request_for("a", path, std::nullopt), std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_EQ(log.attempts, std::vector<std::string>{"dxv"});
        EXPECT_EQ(result.error(), "DXV MVP backend init failed for '" + path +
                                      "': bad dxv (FFmpeg fallback disabled by DXV default policy; set "
                                      "OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK=0 to re-enable FFmpeg fallback)");
    }
    {
        setenv("OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK", "0", 1);
        FactoryLog log;
        log.avfoundation_fails = true;
        LoadedVideos loaded;
        VideoDecoderFactory factory = recording_factory(log);
        factory.switches = video_switches_from(common::env_value);
        unsetenv("OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK");
        auto result = load_video_with_probe_hint(loaded, factory, request_for("a", path, std::nullopt), std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_EQ(log.attempts, (std::vector<std::string>{"dxv", "ffmpeg", "avfoundation"}));
        EXPECT_EQ(result.error(), "DXV load failed for '" + path +
                                      "': FFmpeg backend error: ffmpeg missing. AVFoundation fallback error: no decoder");
    }
    {
        FactoryLog log;
        log.avfoundation_fails = true;
        LoadedVideos loaded;
        auto result =
            load_video_with_probe_hint(loaded, recording_factory(log), request_for("a", path, std::string("h264")), std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_EQ(log.attempts, std::vector<std::string>{"avfoundation"}) << "a hint other than dxv never takes the DXV route";
        EXPECT_EQ(result.error(), "AVFoundation decoder init failed for '" + path +
                                      "': no decoder (codec_hint='h264'; FFmpeg fallback currently enabled only for DXV)");
    }
}

TEST(VideoLoad, PathsOutsideTheMediaLibraryAreRefused) {
    const auto library = test_clips::cache_folder();
    FactoryLog log;
    LoadedVideos loaded;
    for (const std::string outside : {"/etc/passwd", "../../etc/passwd"}) {
        auto result = load_video_with_probe_hint(loaded, recording_factory(log), request_for("x", outside, std::nullopt), library);
        ASSERT_FALSE(result) << outside;
        EXPECT_TRUE(result.error().starts_with("Failed to load video")) << result.error();
    }
    EXPECT_TRUE(log.attempts.empty());
    auto inside = resolve_media_library_path(library, test_clips::h264().filename());
    ASSERT_TRUE(inside) << inside.error();
    EXPECT_EQ(*inside, std::filesystem::weakly_canonical(test_clips::h264()));
}

}  // namespace
