#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "metal_engine/video/video_decoder.hpp"
#include "platform/av/picture_pixels.hpp"
#include "platform/av/test_clips.hpp"
#include "support/wait_until.hpp"

namespace {

using namespace metal_engine::video;

// Far beyond what a decoder thread needs; reaching it fails the case.
constexpr std::chrono::milliseconds kDeadline{10000};

std::unique_ptr<MetalVideoDecoder> open(DecoderThreads& threads, const std::filesystem::path& path) {
    auto decoder = MetalVideoDecoder::new_with_hints(threads, path, std::nullopt, std::nullopt, std::string("video:test"));
    EXPECT_TRUE(decoder) << (decoder ? "" : decoder.error());
    return decoder ? std::move(*decoder) : nullptr;
}

int colour_index(const VideoFrame& frame) {
    const test_clips::Rgb centre = test_clips::rgb_at(frame.picture(), frame.width() / 2, frame.height() / 2);
    return test_clips::nearest_frame(centre.r, centre.g, centre.b);
}

TEST(MetalVideoDecoder, MissingFileIsRefusedAtOnce) {
    const auto path = test_clips::cache_folder() / "no-such-clip.mp4";
    DecoderThreads threads;
    auto decoder = MetalVideoDecoder::new_with_hints(threads, path, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(decoder);
    EXPECT_EQ(decoder.error(), "Video file does not exist: " + path.string());
}

TEST(MetalVideoDecoder, UnplayableFilesFallBackAndTheThreadEndsWithTheHandle) {
    DecoderThreads threads;
    for (const auto& path : {test_clips::truncated(), test_clips::not_a_video()}) {
        SCOPED_TRACE(path.filename().string());
        auto probe = probe_video(path);
        ASSERT_FALSE(probe);
        EXPECT_TRUE(probe.error().starts_with("Failed to")) << probe.error();
        auto decoder = open(threads, path);
        ASSERT_TRUE(decoder);
        decoder->play();
        EXPECT_DOUBLE_EQ(decoder->fps(), 60.0);
        EXPECT_DOUBLE_EQ(decoder->duration(), 0.0);
        EXPECT_FALSE(decoder->get_current_frame());
        const std::weak_ptr<const void> lifetime = decoder->thread_lifetime();
        decoder.reset();
        EXPECT_TRUE(support::wait_until([&] { return lifetime.expired(); }, kDeadline, support::kYieldOnly));
    }
}

TEST(MetalVideoDecoder, ProbesTheClipOnItsThread) {
    DecoderThreads threads;
    auto decoder = open(threads, test_clips::h264());
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(support::wait_until([&] { return decoder->width() != 0; }, kDeadline, support::kYieldOnly));
    EXPECT_EQ(decoder->width(), 320u);
    EXPECT_EQ(decoder->height(), 240u);
    EXPECT_DOUBLE_EQ(decoder->fps(), 25.0);
    EXPECT_NEAR(decoder->duration(), 2.0, 0.05);
    EXPECT_TRUE(support::wait_until([&] { return decoder->is_h26x_source(); }, kDeadline, support::kYieldOnly));
}

TEST(MetalVideoDecoder, PlayedFramesCarryTheirColourInOrder) {
    DecoderThreads threads;
    for (const auto& path : {test_clips::h264(), test_clips::prores()}) {
        SCOPED_TRACE(path.filename().string());
        auto decoder = open(threads, path);
        ASSERT_TRUE(decoder);
        decoder->set_playback_mode(PlaybackMode::Hold);
        decoder->play();
        std::vector<int> seen;
        const auto take_new_frame = [&] {
            if (auto frame = decoder->get_current_frame()) {
                const int expected = static_cast<int>(std::lround(frame->timestamp() * 25.0));
                // The byte order the textures store, so the upload is a plain copy.
                EXPECT_EQ(frame->picture().format, platform::av::PictureFormat::Rgba8);
                EXPECT_EQ(colour_index(*frame), expected);
                seen.push_back(expected);
            }
        };
        ASSERT_TRUE(support::wait_until(
            [&] {
                take_new_frame();
                return !decoder->is_playing() && !seen.empty();
            }, std::chrono::seconds(20), support::kYieldOnly));
        // The clip may have queued its last frame and stopped between the
        // take and the playing test above.
        take_new_frame();
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.back(), 49) << "the last frame is held at the end";
    }
}

TEST(MetalVideoDecoder, CommandsReachTheThreadAndTakeEffect) {
    DecoderThreads threads;
    auto decoder = open(threads, test_clips::h264());
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(support::wait_until([&] { return decoder->width() != 0; }, kDeadline, support::kYieldOnly));
    // A seek while paused shows the picture at the target.
    decoder->seek(1.2);
    std::optional<VideoFrame> frame;
    ASSERT_TRUE(support::wait_until([&] { return (frame = decoder->get_current_frame()).has_value(); },
                                    kDeadline, support::kYieldOnly));
    EXPECT_EQ(colour_index(*frame), 30);
    EXPECT_DOUBLE_EQ(decoder->current_time(), 1.2);

    decoder->set_speed(10.0f);
    decoder->set_playback_mode(PlaybackMode::Bounce);
    decoder->set_seek_in(0.4);
    EXPECT_EQ(decoder->seek_in(), 0.4);
    ASSERT_TRUE(support::wait_until([&] { return decoder->playback_mode() == PlaybackMode::Bounce; },
                                    kDeadline, support::kYieldOnly));
    EXPECT_EQ(decoder->speed(), 4.0f);
    EXPECT_TRUE(decoder->loop_enabled());

    decoder->set_speed(1.0f);
    decoder->play();
    ASSERT_TRUE(support::wait_until([&] { return decoder->is_playing() && decoder->current_time() > 1.25; },
                                    kDeadline, support::kYieldOnly));
    decoder->pause();
    ASSERT_TRUE(support::wait_until([&] { return !decoder->is_playing(); }, kDeadline, support::kYieldOnly));
    const double paused_at = decoder->current_time();
    decoder->set_direction(-3);
    ASSERT_TRUE(support::wait_until([&] { return decoder->direction() == -1; }, kDeadline, support::kYieldOnly));
    EXPECT_DOUBLE_EQ(decoder->current_time(), paused_at);
}

TEST(MetalVideoDecoder, LoopModeWrapsToTheInPoint) {
    DecoderThreads threads;
    auto decoder = open(threads, test_clips::hevc());
    ASSERT_TRUE(decoder);
    decoder->set_seek_in(1.6);
    decoder->seek(1.6);
    decoder->play();
    ASSERT_TRUE(support::wait_until([&] { return decoder->metrics_snapshot().loop_wrap_count > 0; },
                                    kDeadline, support::kYieldOnly));
    EXPECT_TRUE(decoder->is_playing());
    EXPECT_GE(decoder->current_time(), 1.6 - 1e-9);
}

TEST(MetalVideoDecoder, HandleSettersWithoutCommands) {
    DecoderThreads threads;
    auto decoder = open(threads, test_clips::hevc());
    ASSERT_TRUE(decoder);
    decoder->set_display_fps_hint(NAN);
    EXPECT_DOUBLE_EQ(decoder->display_fps_hint(), 60.0);
    decoder->set_display_fps_hint(10.0);
    EXPECT_DOUBLE_EQ(decoder->display_fps_hint(), 20.0);
    decoder->set_display_fps_hint(500.0);
    EXPECT_DOUBLE_EQ(decoder->display_fps_hint(), 240.0);
    decoder->set_video_visibility(false);
    EXPECT_FLOAT_EQ(decoder->video_opacity(), 0.0f);
}

// A dropped handle leaves its thread to wind down alone, and the process may
// exit meanwhile: exit destroys the logger and other statics the thread still
// uses, so the threads' owner, whose end is the shutdown, has to stop and
// wait for them first. Each round ends a child process right after its
// threads have probed the clip, while they are still logging and opening
// their players.
TEST(MetalVideoDecoder, ProcessExitWaitsForDecoderThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto path = test_clips::hevc();
    ASSERT_FALSE(path.empty());
    struct Case {
        const char* name;
        bool drop_handles;
    };
    for (const Case& c : {Case{"handles dropped", true}, Case{"handles still held", false}}) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round) {
            EXPECT_EXIT(
                {
                    {
                        // As in the engine: the owner outlives the handles.
                        DecoderThreads threads;
                        std::vector<std::unique_ptr<MetalVideoDecoder>> decoders;
                        for (int index = 0; index < 4; ++index) decoders.push_back(open(threads, path));
                        for (const auto& decoder : decoders) {
                            const bool opened = decoder && support::wait_until([&] { return decoder->width() != 0; },
                                                                               kDeadline, support::kYieldOnly);
                            if (!opened) std::exit(2);
                        }
                        if (c.drop_handles) decoders.clear();
                    }
                    std::exit(0);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }
}

}  // namespace
