#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "airplay/audioqueue_latency.hpp"
#include "common/env.hpp"
#include "airplay/audioqueue_output.hpp"
#include "metal_engine/video/pcm_conversion.hpp"

namespace {

using namespace metal_engine::video;
using airplay::AudioQueueOutput;

std::unique_ptr<AudioQueueOutput> manual_video_player() {
    // The null sink: these checks drive the output by hand and need no device.
    airplay::AudioQueueLatencyTuning tuning{"manual-video", 4, 16, 40, 420};
    auto player = AudioQueueOutput::create_with_tuning(48000, 2, tuning, false, std::nullopt, true, nullptr, true);
    EXPECT_TRUE(player);
    return std::move(*player);
}

TEST(PcmConversion, NormalisesAnyChannelCountToStereo) {
    EXPECT_EQ(normalize_to_stereo(1, {1, 2, 3}), (std::pair<std::uint32_t, std::vector<float>>{2, {1, 1, 2, 2, 3, 3}}));
    std::vector<float> six(13);
    for (int i = 0; i < 13; ++i) six[i] = float(i);
    EXPECT_EQ(normalize_to_stereo(6, six), (std::pair<std::uint32_t, std::vector<float>>{2, {0, 1, 6, 7}}));
    EXPECT_EQ(normalize_to_stereo(2, {1, 2, 3}).second.size(), 3u);
    EXPECT_EQ(normalize_to_stereo(4, {1, 2, 3}).first, 0u);
}

TEST(PcmConversion, IntegerSamplesScaleToUnitRange) {
    platform::av::AudioBlock block;
    block.channels = 2;
    block.sample_rate = 48000;
    block.kind = platform::av::SampleKind::Int16;
    const std::int16_t samples[] = {-32768, 32767, 0};
    block.bytes.resize(7);  // three whole samples and one stray byte
    std::memcpy(block.bytes.data(), samples, 6);
    auto converted = sample_buffer_to_f32(block);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->samples.size(), 2u);  // the partial frame is dropped
    EXPECT_EQ(converted->samples[0], -1.0f);
    EXPECT_NEAR(converted->samples[1], 0.999969f, 1e-6);
}

TEST(PcmConversion, EdgeFadesRampOverTheRemainingFrames) {
    std::vector<float> first(30 * 2, 1.0f);
    std::size_t remaining = 64;
    apply_edge_fade_in(first, 2, remaining);
    EXPECT_FLOAT_EQ(first[0], 1.0f / 64);
    EXPECT_FLOAT_EQ(first[58], 30.0f / 64);
    EXPECT_EQ(remaining, 34u);
    std::vector<float> second(40 * 2, 1.0f);
    apply_edge_fade_in(second, 2, remaining);
    EXPECT_FLOAT_EQ(second[0], 1.0f / 34);
    EXPECT_FLOAT_EQ(second[33 * 2], 1.0f);
    const std::vector<float> tail = build_edge_fade_out_tail({1.0f, -1.0f}, 64);
    ASSERT_EQ(tail.size(), 128u);
    EXPECT_FLOAT_EQ(tail[0], 63.0f / 64);
    EXPECT_FLOAT_EQ(tail[126], 0.0f);
}

TEST(AudioLatencyTuning, ProfilesEnvironmentAndOverridesInOrder) {
    const auto from_environment = [] { return airplay::audio_queue_switches_from(common::env_value); };
    unsetenv("OV_AUDIO_LATENCY_PROFILE");
    EXPECT_EQ(airplay::audio_latency_tuning(from_environment(), std::nullopt), (airplay::AudioQueueLatencyTuning{"low", 3, 10, 60, 120}));
    setenv("OV_AUDIO_LATENCY_PROFILE", "SAFE", 1);
    EXPECT_EQ(airplay::audio_latency_tuning(from_environment(), std::nullopt).profile, "safe");
    setenv("OV_AUDIO_LATENCY_PROFILE", " safe", 1);
    EXPECT_EQ(airplay::audio_latency_tuning(from_environment(), std::nullopt).profile, "low");
    setenv("OV_AUDIO_LATENCY_PROFILE", "ultralow", 1);
    EXPECT_EQ(airplay::audio_latency_tuning(from_environment(), std::nullopt).profile, "low");
    setenv("OV_AUDIO_NUM_BUFFERS", "1", 1);
    EXPECT_EQ(airplay::audio_latency_tuning(from_environment(), std::nullopt).num_buffers, 2u);
    setenv("OV_AUDIO_NUM_BUFFERS", " 5", 1);
    EXPECT_EQ(airplay::audio_latency_tuning(from_environment(), std::nullopt).num_buffers, 3u);
    setenv("OV_AUDIO_MAX_PENDING_MS", "10", 1);
    EXPECT_EQ(airplay::audio_latency_tuning(from_environment(), std::nullopt).max_pending_ms, 50u);
    const auto tuning = airplay::audio_latency_tuning(
        from_environment(), airplay::overrides_from_settings(" Safe ", std::nullopt, std::nullopt, std::nullopt, 5000));
    EXPECT_EQ(tuning.profile, "safe");
    EXPECT_EQ(tuning.max_pending_ms, 1500u);
    unsetenv("OV_AUDIO_LATENCY_PROFILE");
    unsetenv("OV_AUDIO_NUM_BUFFERS");
    unsetenv("OV_AUDIO_MAX_PENDING_MS");
    setenv("OV_AUDIO_SOURCE_DIRECT_OUTPUT", " Yes ", 1);
    EXPECT_TRUE(from_environment().source_direct_output);
    setenv("OV_AUDIO_SOURCE_DIRECT_OUTPUT", "on", 1);
    EXPECT_FALSE(from_environment().source_direct_output);
    unsetenv("OV_AUDIO_SOURCE_DIRECT_OUTPUT");
}

TEST(AudioQueueOutput, StartsAfterTheStartupAmountAndDropsTheOldestBeyondTheCap) {
    auto player = manual_video_player();
    EXPECT_EQ(player->queue_samples(std::vector<float>(100, 0.5f)), 100u);
    EXPECT_FALSE(player->is_started());
    player->set_volume(0.00005f);
    EXPECT_EQ(player->queue_samples(std::vector<float>(4000, 0.5f)), 0u);
    player->set_volume(1.0f);
    EXPECT_EQ(player->queue_samples(std::vector<float>(3741, 0.5f)), 3740u);  // whole frames only
    EXPECT_TRUE(player->is_started());
    // One second at once: only the newest cap (40320 samples) is kept, then trimmed.
    EXPECT_EQ(player->queue_samples(std::vector<float>(96000, 0.25f)), 40320u);
    EXPECT_LE(player->pending_sample_count(), 9984u + 1536u);
    player->stop();
    EXPECT_FALSE(player->is_started());
    EXPECT_EQ(player->pending_sample_count(), 0u);
}

TEST(AudioQueueOutput, GapsFadeToSilenceAndSoundFadesBackIn) {
    auto player = manual_video_player();
    std::vector<float> out(2 * 128);
    player->queue_samples(std::vector<float>(20, 1.0f));  // 10 frames
    player->render_into(out.data(), 128);
    EXPECT_FLOAT_EQ(out[0], 1.0f / 64);        // fade-in starts at 1/64
    EXPECT_FLOAT_EQ(out[9 * 2], 10.0f / 64);   // last real frame
    EXPECT_FLOAT_EQ(out[10 * 2], 10.0f / 64 * (1.0f - 10.0f / 64));  // held and fading
    EXPECT_FLOAT_EQ(out[64 * 2], 0.0f);
    EXPECT_EQ(player->delivered_sample_count(), 20u);
}

TEST(AudioQueueOutput, LatencyEstimateCountsWhatIsPending) {
    auto player = manual_video_player();
    player->queue_samples(std::vector<float>(960, 0.1f));
    // Not started yet (start-up is 3840 samples): 960 samples at 48 kHz stereo = 10 ms.
    EXPECT_NEAR(player->estimated_output_latency_ms(), 10.0f, 0.01f);
}

}  // namespace
