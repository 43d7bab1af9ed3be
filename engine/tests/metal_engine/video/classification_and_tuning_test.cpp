#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/env.hpp"
#include "metal_engine/video/codec_classification.hpp"
#include "metal_engine/video/playback_tuning.hpp"
#include "metal_engine/video/reader_helpers.hpp"
#include "platform/av/media_probe.hpp"

namespace {

using namespace metal_engine::video;
using platform::av::fourcc;

TEST(CodecClassification, HintsAndSubtypes) {
    EXPECT_TRUE(hint_is_h26x_codec(" HEVC "));
    EXPECT_TRUE(hint_is_h26x_codec("av1"));
    EXPECT_FALSE(hint_is_h26x_codec("h263"));
    EXPECT_TRUE(hint_is_prores_codec("ProRes422HQ"));
    EXPECT_TRUE(hint_is_prores_codec("apcn"));
    EXPECT_FALSE(hint_is_prores_alpha_codec("apcn"));
    EXPECT_TRUE(hint_is_prores_codec("prores_4444"));
    EXPECT_TRUE(hint_is_prores_alpha_codec("prores_4444"));
    EXPECT_TRUE(is_prores_codec_subtype(fourcc('a', 'p', 'c', 'n')));
    EXPECT_TRUE(is_prores_alpha_codec_subtype(fourcc('a', 'p', '4', 'x')));
    EXPECT_TRUE(is_h26x_codec_subtype(fourcc('h', 'v', 'c', '1')));
    EXPECT_EQ(fourcc_string(fourcc('a', 'v', 'c', '1')), "avc1");
    EXPECT_EQ(fourcc_string(0), "0x00000000");
    EXPECT_EQ(fourcc_string(fourcc('a', 'v', ' ', '1')), "0x61762031");
}

TEST(CodecClassification, SetSwitchAlwaysDecides) {
    setenv("OV_TEST_SWITCH", "Yes", 1);
    EXPECT_TRUE(env_flag_enabled(common::env_value("OV_TEST_SWITCH"), false));
    setenv("OV_TEST_SWITCH", "enabled", 1);
    EXPECT_FALSE(env_flag_enabled(common::env_value("OV_TEST_SWITCH"), true));
    unsetenv("OV_TEST_SWITCH");
    EXPECT_TRUE(env_flag_enabled(common::env_value("OV_TEST_SWITCH"), true));
    EXPECT_FALSE(env_flag_override(common::env_value("OV_TEST_SWITCH")));
}

TEST(PlaybackTuning, RateClampAndPacedInterval) {
    EXPECT_EQ(playback_tuning::clamp_rate(NAN), 1.0);
    EXPECT_EQ(playback_tuning::clamp_rate(INFINITY), 1.0);
    EXPECT_EQ(ov_clamp_rate(0), 0.25);
    EXPECT_EQ(ov_clamp_rate(-1), 0.25);
    EXPECT_EQ(ov_clamp_rate(NAN), 0.25);
    EXPECT_EQ(ov_clamp_rate(3), 2.0);
    EXPECT_EQ(ov_clamp_rate(0.1), 0.25);
    EXPECT_DOUBLE_EQ(playback_tuning::paced_frame_interval(0, 1), 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(playback_tuning::paced_frame_interval(1.0 / 30.0, 4), 1.0 / 60.0);
    EXPECT_NEAR(playback_tuning::paced_frame_interval(1.0 / 30.0, 0), 0.13333, 1e-4);
}

TEST(PlaybackTuning, ProResReverseStartsFromTheSizeClass) {
    ProResReverseTuningState hd(29.97, 2.07);
    EXPECT_EQ(hd.chunk_size(), 24);
    EXPECT_EQ(hd.raw().min_chunk, 16);
    EXPECT_EQ(hd.raw().max_chunk, 52);
    EXPECT_NEAR(hd.raw().avg_build_secs, 0.5606, 1e-4);
    EXPECT_NEAR(hd.raw().avg_prepare_secs, 0.0667, 1e-4);
    for (double speed : {0.5, 1.0, 2.0, 4.0}) EXPECT_EQ(hd.update_reverse_stride(speed), 1);
    ProResReverseTuningState uhd8k(60, 33.2);
    EXPECT_EQ(uhd8k.chunk_size(), 28);
    EXPECT_GE(uhd8k.update_reverse_stride(2.0), 3);
    EXPECT_EQ(ov_prores_chunk_size(nullptr), 24);
    EXPECT_EQ(ov_prores_reverse_warm_start_count(30), 36);
    EXPECT_EQ(ov_prores_reverse_warm_start_count(5), 10);
    EXPECT_EQ(ov_prores_reverse_warm_start_count(120), 96);
    EXPECT_DOUBLE_EQ(ov_prores_reverse_anchor_tolerance(1.0 / 60.0), 1.0 / 120.0);
    EXPECT_DOUBLE_EQ(ov_prores_reverse_anchor_tolerance(0.001), 1.0 / 240.0);
}

TEST(PlaybackTuning, MissesGrowTheChunkAndAHitLetsItShrink) {
    ProResReverseTuningState state(30, 2.0);
    const int before = state.chunk_size();
    for (int i = 0; i < 3; ++i) state.note_prefetch_miss();
    state.update_reverse_metrics(0.001, 0.001, 1.0 / 30.0);
    EXPECT_GE(state.chunk_size(), std::min(before + 4, state.raw().max_chunk));
    state.note_prefetch_hit();
    const int grown = state.chunk_size();
    for (int i = 0; i < 20; ++i) state.update_reverse_metrics(0.0005, 0.0002, 1.0 / 30.0);
    EXPECT_LT(state.chunk_size(), grown);
}

TEST(ReaderHelpers, StatusNamesAndMediaTimes) {
    EXPECT_EQ(reader_status_name(2), "completed");
    EXPECT_EQ(reader_status_name(5), "invalid");
    EXPECT_EQ(reader_status_name(-1), "invalid");
    EXPECT_EQ(media_time_value(600, 1.0), 600);
    EXPECT_EQ(media_time_value(600, NAN), 0);
    EXPECT_EQ(media_time_value(1000, 0.0004), 0);
    EXPECT_EQ(media_time_value(1000, 0.0005), 1);
}

}  // namespace
