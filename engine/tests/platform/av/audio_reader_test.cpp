#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/av/audio_reader.hpp"
#include "platform/av/test_clips.hpp"

namespace {

using platform::av::AudioReader;
using platform::av::SampleKind;

struct Collected {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    double first_pts = -1.0;
    std::vector<float> left, right;
};

Collected collect(const std::filesystem::path& path, SampleKind kind, double start = 0.0) {
    auto reader = AudioReader::open({path, kind, 48000, 2, start, 0.0});
    EXPECT_TRUE(reader) << (reader ? "" : reader.error());
    Collected out;
    if (!reader) return out;
    while (auto block = (*reader)->pull_next()) {
        out.rate = block->sample_rate;
        out.channels = block->channels;
        if (out.first_pts < 0) out.first_pts = block->pts_secs;
        for (std::size_t frame = 0; frame < block->frames; ++frame) {
            float sample[2];
            for (int ch = 0; ch < 2; ++ch) {
                const std::size_t index = frame * 2 + ch;
                if (kind == SampleKind::Int16) {
                    std::int16_t value;
                    std::memcpy(&value, block->bytes.data() + index * 2, 2);
                    sample[ch] = value / 32768.0f;
                } else {
                    std::memcpy(&sample[ch], block->bytes.data() + index * 4, 4);
                }
            }
            out.left.push_back(sample[0]);
            out.right.push_back(sample[1]);
        }
    }
    return out;
}

// Frequency from upward zero crossings over the middle of the signal.
double frequency_of(const std::vector<float>& samples, double rate) {
    const std::size_t begin = samples.size() / 4;
    const std::size_t end = samples.size() * 3 / 4;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) crossings += samples[i - 1] < 0.0f && samples[i] >= 0.0f;
    return crossings * rate / static_cast<double>(end - begin);
}

TEST(AudioReader, DeliversTheToneAsStereoAt48kFromAnySourceRate) {
    struct Case {
        std::filesystem::path path;
        SampleKind kind;
    };
    for (const Case& c : {Case{test_clips::h264(), SampleKind::Int16}, Case{test_clips::prores(), SampleKind::Float32}}) {
        SCOPED_TRACE(c.path.filename().string());
        const Collected audio = collect(c.path, c.kind);
        EXPECT_EQ(audio.rate, 48000u);
        EXPECT_EQ(audio.channels, 2u);
        EXPECT_NEAR(static_cast<double>(audio.left.size()), 96000.0, 2048.0);
        EXPECT_NEAR(frequency_of(audio.left, 48000.0), 440.0, 3.0);
        EXPECT_EQ(audio.left, audio.right);
        float peak = 0.0f;
        for (float s : audio.left) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.05f);
    }
}

TEST(AudioReader, StartsAtTheRequestedTime) {
    const Collected audio = collect(test_clips::prores(), SampleKind::Float32, 1.5);
    EXPECT_NEAR(audio.first_pts, 1.5, 1e-3);
    EXPECT_NEAR(static_cast<double>(audio.left.size()), 24000.0, 1024.0);
}

TEST(AudioReader, ClipWithoutSoundFailsToOpen) {
    auto reader = AudioReader::open({test_clips::hevc(), SampleKind::Int16, 48000, 2, 0.0, 0.0});
    ASSERT_FALSE(reader);
    EXPECT_TRUE(reader.error().starts_with("Failed to")) << reader.error();
}

}  // namespace
