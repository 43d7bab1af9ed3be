// Reverse play of a ProRes clip when its readers misbehave: chunks that come
// out empty stall the picture but never the playback, the stall is reported
// at a bounded rate, and play goes on backwards once the readers recover.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metal_engine/video/video_decoder.hpp"
#include "platform/av/test_clips.hpp"
#include "support/log_lines.hpp"
#include "support/process_probe.hpp"
#include "support/wait_until.hpp"

namespace {

using namespace metal_engine::video;
using namespace std::chrono_literals;

constexpr double kFps = 25.0;

std::unique_ptr<MetalVideoDecoder> open_prores(DecoderThreads& threads) {
    const auto clip = test_clips::make("prores_proxy_6s.mov", {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"},
                                       false, "48000", true, static_cast<int>(kFps), 6);
    EXPECT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    auto decoder = MetalVideoDecoder::new_with_hints(threads, clip, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(decoder) << (decoder ? "" : decoder.error());
    if (!decoder) return nullptr;
    EXPECT_TRUE(support::wait_until([&] { return (*decoder)->is_prores_source(); }, 5s));
    return std::move(*decoder);
}

// Seconds of the day of a log line's UTC time ("…T18:45:01.123456Z").
double seconds_of_day(const std::string& time) {
    const std::size_t t = time.find('T');
    return std::stod(time.substr(t + 1, 2)) * 3600.0 + std::stod(time.substr(t + 4, 2)) * 60.0 +
           std::stod(time.substr(t + 7, 9));
}

// Takes frames until `count` more have been shown (or the deadline passes).
std::vector<double> take_frames(MetalVideoDecoder& decoder, std::size_t count) {
    std::vector<double> seen;
    support::wait_until(
        [&] {
            if (auto frame = decoder.get_current_frame()) seen.push_back(frame->timestamp());
            return seen.size() >= count;
        },
        10s, 0ms);
    return seen;
}

TEST(ReversePlay, EmptyChunksStallThePictureNotThePlayback) {
    LogCapture log("debug");
    DecoderThreads threads;
    auto decoder = open_prores(threads);
    ASSERT_TRUE(decoder);
    // In "loop" an empty chunk sends the plan to the loop end, where a chunk
    // at the in point comes out empty; "bounce" keeps planning from the stall.
    decoder->set_playback_mode(PlaybackMode::Bounce);
    decoder->seek(5.0);
    decoder->play();
    decoder->set_direction(-1);

    // Backwards, frame by frame, from chunks decoded ahead.
    const std::vector<double> before = take_frames(*decoder, 12);
    ASSERT_EQ(before.size(), 12u);
    for (std::size_t i = 3; i < before.size(); ++i) EXPECT_LT(before[i], before[i - 1]) << i;

    // Every reader now ends at once: each chunk comes out empty.
    decoder->player_faults().readers.empty_reads = true;
    ASSERT_TRUE(support::wait_until(
        [&] {
            (void)decoder->get_current_frame();
            const std::string text = log.text();
            std::size_t stalls = 0;
            for (std::size_t at = text.find("ProRes reverse stall empty_streak="); at != std::string::npos;
                 at = text.find("ProRes reverse stall empty_streak=", at + 1)) {
                ++stalls;
            }
            return stalls >= 3;
        },
        10s))
        << log.text();
    EXPECT_TRUE(decoder->is_playing());
    EXPECT_EQ(decoder->direction(), -1);

    // Readers recover: reverse play goes on from where it stalled.
    const double stalled_at = decoder->current_time();
    decoder->player_faults().readers.empty_reads = false;
    const std::vector<double> after = take_frames(*decoder, 8);
    ASSERT_EQ(after.size(), 8u);
    for (std::size_t i = 2; i < after.size(); ++i) EXPECT_LT(after[i], after[i - 1]) << i;
    EXPECT_LE(after.back(), stalled_at);
    EXPECT_TRUE(decoder->is_playing());

    // The stall is written at most every 250 ms, however many ticks stall.
    std::vector<double> stall_times;
    for (const std::string& line : support::text_lines(log.text())) {
        const auto parsed = support::parse_log_line(line);
        if (parsed && parsed->message.starts_with("[MetalVideoDecoder] ProRes reverse stall empty_streak=")) {
            stall_times.push_back(seconds_of_day(parsed->time));
        }
    }
    ASSERT_GE(stall_times.size(), 3u);
    for (std::size_t i = 1; i < stall_times.size(); ++i) {
        EXPECT_GE(stall_times[i] - stall_times[i - 1], 0.250 - 1e-6) << i;
    }
}

}  // namespace
