// The end of a ProRes clip's range while it plays forward: a loop over the
// whole clip hands over to a second reader without a gap, an out point wraps,
// bounces or clears as the playback mode says, and a stream that cannot go on
// at the loop end restarts from a chunk built at the in point.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metal_engine/video/video_decoder.hpp"
#include "platform/av/test_clips.hpp"
#include "support/process_probe.hpp"
#include "support/wait_until.hpp"

namespace {

using namespace metal_engine::video;
using namespace std::chrono_literals;

constexpr double kFps = 30.0;
constexpr double kSeconds = 10.0;

// 10 s at 30 fps, small and quick to decode.
std::filesystem::path ten_second_prores() {
    return test_clips::make("prores_proxy_10s_30fps.mov",
                            {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"}, false, "48000", true,
                            static_cast<int>(kFps), static_cast<int>(kSeconds));
}

std::unique_ptr<MetalVideoDecoder> open_prores(DecoderThreads& threads) {
    const auto clip = ten_second_prores();
    EXPECT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    auto decoder = MetalVideoDecoder::new_with_hints(threads, clip, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(decoder) << (decoder ? "" : decoder.error());
    if (!decoder) return nullptr;
    EXPECT_TRUE(support::wait_until([&] { return (*decoder)->is_prores_source(); }, 5s));
    return std::move(*decoder);
}

// The position of `needle` in `text`, or npos.
std::size_t find(const std::string& text, const std::string& needle) { return text.find(needle); }

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

TEST(ForwardLoop, WholeClipLoopHandsOverToASecondReaderWithoutAGap) {
    LogCapture log;
    DecoderThreads threads;
    auto decoder = open_prores(threads);
    ASSERT_TRUE(decoder);
    decoder->set_playback_mode(PlaybackMode::Loop);
    decoder->seek(9.0);
    decoder->play();
    std::vector<double> seen;
    ASSERT_TRUE(support::wait_until(
        [&] {
            if (auto frame = decoder->get_current_frame()) seen.push_back(frame->timestamp());
            const auto wrap = std::adjacent_find(seen.begin(), seen.end(), [](double a, double b) { return b < a - 1.0; });
            return wrap != seen.end() && seen.end() - wrap > 10;
        },
        15s, 0ms))
        << "the clip did not loop";
    const auto wrap = std::adjacent_find(seen.begin(), seen.end(), [](double a, double b) { return b < a - 1.0; });
    const double last_before = *wrap;
    const double first_after = *(wrap + 1);
    // Across the wrap the pictures go on as if the clip were endless: at most
    // two frame times from the last picture of the clip to the first one shown.
    EXPECT_LE((kSeconds - last_before) + first_after, 2.0 / kFps + 1e-3)
        << "last before the wrap " << last_before << "s, first after " << first_after << "s";
    for (auto it = seen.begin() + 1; it != seen.end(); ++it) {
        if (it == wrap + 1) continue;
        EXPECT_GT(*it, *(it - 1)) << "frame " << (it - seen.begin());
        EXPECT_LE(*it - *(it - 1), 2.0 / kFps + 1e-3) << "frame " << (it - seen.begin());
    }
    EXPECT_EQ(decoder->metrics_snapshot().loop_wrap_count, 1u);

    const std::string text = log.text();
    const std::size_t handoff = find(text, "[MetalVideoDecoder] ProRes forward stream loop-wrap handoff#1 at seek_in=0.000s");
    const std::size_t consumed =
        find(text, "[MetalVideoDecoder] ProRes forward loop-wrap handoff consumed without EOF stall at seek_in=0.000s");
    ASSERT_NE(handoff, std::string::npos) << text;
    ASSERT_NE(consumed, std::string::npos) << text;
    EXPECT_LT(handoff, consumed);
    EXPECT_EQ(occurrences(text, "loop-wrap EOF reached"), 0u) << text;
    EXPECT_EQ(occurrences(text, "boundary hit"), 0u) << text;
}

// An out point before the end: each mode acts one frame before it.
TEST(ForwardLoop, OutPointWrapsBouncesOrClearsByThePlaybackMode) {
    struct Case {
        PlaybackMode mode;
        const char* log_line;  // empty: none expected
        std::int8_t direction_after;
        bool playing_after;
        float opacity_after;
    };
    const Case cases[] = {
        {PlaybackMode::Loop,
         "[MetalVideoDecoder] ProRes forward loop-wrap boundary hit: wrapping to seek_in=0.000s from seek_out=8.000s", 1,
         true, 1.0f},
        {PlaybackMode::Bounce, "", -1, true, 1.0f},
        {PlaybackMode::Clear, "", 1, false, 0.0f},
    };
    DecoderThreads threads;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(compositor::to_string(c.mode)));
        LogCapture log;
        auto decoder = open_prores(threads);
        ASSERT_TRUE(decoder);
        decoder->set_seek_out(8.0);
        decoder->set_playback_mode(c.mode);
        decoder->seek(7.6);
        decoder->play();
        ASSERT_TRUE(support::wait_until([&] { return decoder->is_playing(); }, 2s));
        std::vector<double> seen;
        const auto acted = [&] {
            switch (c.mode) {
                case PlaybackMode::Loop: return decoder->metrics_snapshot().loop_wrap_count > 0 && !seen.empty() && seen.back() < 1.0;
                case PlaybackMode::Bounce: return decoder->direction() < 0 && !seen.empty() && seen.back() < 7.9;
                default: return !decoder->is_playing();
            }
        };
        ASSERT_TRUE(support::wait_until(
            [&] {
                if (auto frame = decoder->get_current_frame()) seen.push_back(frame->timestamp());
                return acted();
            },
            10s, 0ms));
        ASSERT_FALSE(seen.empty());
        // Nothing past the out point is ever shown.
        EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 8.0 - 1.0 / kFps + 1e-3);
        EXPECT_EQ(decoder->direction(), c.direction_after);
        EXPECT_EQ(decoder->is_playing(), c.playing_after);
        EXPECT_FLOAT_EQ(decoder->video_opacity(), c.opacity_after);
        if (c.mode == PlaybackMode::Bounce) {
            // Turned round at the last frame before the out point, then played down from there.
            EXPECT_NEAR(*std::max_element(seen.begin(), seen.end()), 8.0 - 1.0 / kFps, 1e-3);
            const auto top = std::max_element(seen.begin(), seen.end());
            for (auto it = top + 1; it != seen.end(); ++it) EXPECT_LT(*it, *(it - 1)) << ::testing::PrintToString(seen);
        }
        const std::string text = log.text();
        if (*c.log_line != '\0') {
            EXPECT_NE(find(text, c.log_line), std::string::npos) << text;
        } else {
            EXPECT_EQ(occurrences(text, "boundary hit"), 0u) << text;
        }
    }
}

}  // namespace

namespace {

// Two seconds of picture and 2.6 s of sound: the file lasts as long as its sound.
std::filesystem::path prores_sound_outlasts_picture() {
    const auto target = test_clips::cache_folder() / "prores_2s_picture_2600ms_tone.mov";
    if (std::filesystem::exists(target)) return target;
    const auto partial = test_clips::cache_folder() / (".partial-" + std::to_string(getpid()) + "-outlast.mov");
    if (!test_clips::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                          "color=c=blue:s=320x240:r=25:d=2", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=2.6", "-c:v", "prores_ks", "-profile:v", "0",
                          "-c:a", "pcm_s16le", "-f", "mov", partial.string()})) {
        return {};
    }
    std::filesystem::rename(partial, target);
    return target;
}

// A stream that runs out of pictures before the loop end goes on from the in
// point at once: the moving reader is taken back there when no second reader
// is ready yet, which is then booked as the hand-over.
TEST(ForwardLoop, PicturesEndingBeforeTheLoopEndStillLoop) {
    struct Case {
        const char* name;
        std::filesystem::path clip;
        double end_at_secs;  // the readers end here (0: the file's own end)
        double start;
        const char* wrap_line;
    };
    const Case cases[] = {
        {"sound outlasts the picture", prores_sound_outlasts_picture(), 0.0, 1.5,
         "[MetalVideoDecoder] ProRes forward stream loop-wrap handoff#1 at seek_in=0.000s"},
        {"file cut short", ten_second_prores(), 5.0, 4.5,
         "[MetalVideoDecoder] ProRes forward stream loop-wrap restart#1 at seek_in=0.000s"},
    };
    DecoderThreads threads;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.clip.empty());
        LogCapture log;
        auto opened = MetalVideoDecoder::new_with_hints(threads, c.clip, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(opened);
        MetalVideoDecoder& decoder = **opened;
        ASSERT_TRUE(support::wait_until([&] { return decoder.is_prores_source(); }, 5s));
        decoder.player_faults().readers.end_at_secs = c.end_at_secs;
        decoder.set_playback_mode(PlaybackMode::Loop);
        decoder.seek(c.start);
        decoder.play();
        std::vector<double> seen;
        ASSERT_TRUE(support::wait_until(
            [&] {
                if (auto frame = decoder.get_current_frame()) seen.push_back(frame->timestamp());
                return decoder.metrics_snapshot().loop_wrap_count > 0 && !seen.empty() && seen.back() < 0.5;
            },
            10s, 0ms))
            << "stuck at " << decoder.current_time() << "s\n"
            << log.text();
        const std::string text = log.text();
        const std::size_t wrap = find(text, c.wrap_line);
        ASSERT_NE(wrap, std::string::npos) << text;
        EXPECT_LT(wrap, find(text, "[MetalVideoDecoder] ProRes forward loop-wrap handoff consumed without EOF stall at "
                                   "seek_in=0.000s"));
        EXPECT_TRUE(decoder.is_playing());
    }
}

}  // namespace
