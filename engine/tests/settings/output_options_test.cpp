// The meaning of an output's options, as every output reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/output_options.hpp"

namespace {

using settings::OutputConfig;

OutputConfig with(std::optional<std::string> OutputConfig::*member, std::optional<std::string> value) {
    OutputConfig output;
    output.*member = std::move(value);
    return output;
}

TEST(OutputOptions, RecordCodecSpellings) {
    using settings::RecordCodec;
    const struct {
        std::optional<std::string> given;
        RecordCodec codec;
    } cases[] = {
        {std::nullopt, RecordCodec::H264},        {"mov-h264", RecordCodec::H264},
        {"xyz", RecordCodec::H264},               {" HEVC ", RecordCodec::H265},
        {"mov-h265", RecordCodec::H265},          {"prores_422", RecordCodec::ProRes422},
        {"mov-prores422", RecordCodec::ProRes422}, {"ProRes4444", RecordCodec::ProRes444},
        {"prores_444", RecordCodec::ProRes444},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::record_codec(with(&OutputConfig::record_codec, c.given)), c.codec) << c.given.value_or("none");
    }
    EXPECT_EQ(settings::record_codec_name(RecordCodec::ProRes444), "mov-prores444");
}

TEST(OutputOptions, RecordBitrateAndFrameRate) {
    const struct {
        std::optional<std::uint32_t> bitrate;
        std::uint32_t used;
    } bitrates[] = {{std::nullopt, 12'000'000}, {100'000, 500'000}, {500'000, 500'000}, {40'000'000, 40'000'000}};
    for (const auto& c : bitrates) {
        OutputConfig output;
        output.record_bitrate = c.bitrate;
        EXPECT_EQ(settings::record_bitrate(output), c.used);
    }

    const struct {
        std::optional<std::uint32_t> fps;
        double target;
        std::uint32_t used;
    } rates[] = {
        {std::nullopt, 59.94, 60}, {0, 29.97, 30}, {0, 1000.0, 240}, {0, 0.2, 1},
        {0, std::numeric_limits<double>::quiet_NaN(), 1}, {300, 50.0, 240}, {25, 50.0, 25},
    };
    for (const auto& c : rates) {
        OutputConfig output;
        output.record_fps = c.fps;
        EXPECT_EQ(settings::record_fps(output, c.target), c.used) << c.target;
    }
}

TEST(OutputOptions, SatelliteCodecAndQualityFallBack) {
    using settings::SatelliteCodec;
    using settings::SatelliteQuality;
    const struct {
        std::optional<std::string> given;
        SatelliteCodec codec;
    } codecs[] = {{std::nullopt, SatelliteCodec::Auto}, {"Auto", SatelliteCodec::Auto}, {"vp9", SatelliteCodec::Auto},
                  {"LX", SatelliteCodec::Hevc},         {"apcn", SatelliteCodec::ProRes422}};
    for (const auto& c : codecs)
        EXPECT_EQ(settings::satellite_codec(with(&OutputConfig::satellite_codec, c.given)), c.codec);

    const struct {
        std::optional<std::string> given;
        SatelliteQuality quality;
        double scale;
    } qualities[] = {{"  HIGH  ", SatelliteQuality::High, 1.32},
                     {"lx", SatelliteQuality::Low, 0.68},
                     {"best", SatelliteQuality::Balanced, 1.0},
                     {std::nullopt, SatelliteQuality::Balanced, 1.0}};
    for (const auto& c : qualities) {
        const auto quality = settings::satellite_quality(with(&OutputConfig::satellite_quality, c.given));
        EXPECT_EQ(quality, c.quality);
        EXPECT_DOUBLE_EQ(settings::satellite_bitrate_scale(quality), c.scale);
    }
}

TEST(OutputOptions, DisplayLinkAlwaysOffersAStream) {
    const struct {
        std::optional<bool> lx, hx;
        std::optional<std::string> hx_quality;
        bool offers_lx, offers_hx, hq;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, true, false, false},
        {false, false, std::nullopt, true, false, false},
        {false, true, "HQ", false, true, true},
        {true, true, "low", true, true, false},
    };
    for (const auto& c : cases) {
        OutputConfig output;
        output.display_link_lx_enabled = c.lx;
        output.display_link_hx_enabled = c.hx;
        output.display_link_hx_quality = c.hx_quality;
        const auto streams = settings::display_link_streams(output);
        EXPECT_EQ(streams.lx, c.offers_lx);
        EXPECT_EQ(streams.hx, c.offers_hx);
        EXPECT_EQ(streams.hx_high_quality, c.hq);
    }
    EXPECT_EQ(settings::display_link_name(with(&OutputConfig::friendly_name, "  ")), "Orvane");
    EXPECT_EQ(settings::display_link_name(with(&OutputConfig::friendly_name, " FOH ")), "FOH");
}

TEST(OutputOptions, NdiModeAskedForHx) {
    EXPECT_TRUE(settings::ndi_mode_requests_hx(with(&OutputConfig::ndi_mode, "HX2")));
    EXPECT_FALSE(settings::ndi_mode_requests_hx(with(&OutputConfig::ndi_mode, " hx")));  // not trimmed
    EXPECT_FALSE(settings::ndi_mode_requests_hx(with(&OutputConfig::ndi_mode, "full")));
    EXPECT_FALSE(settings::ndi_mode_requests_hx(OutputConfig{}));
}

TEST(OutputOptions, RecordingNamesCannotLeaveTheirFolder) {
    const struct {
        std::optional<std::string> friendly_name;
        const char* id;
        const char* stem;
    } cases[] = {
        {"Main Stage", "rec1", "Main_Stage"},
        {std::nullopt, "rec1", "rec1"},
        {"", "rec1", "rec1"},
        {"   ", "rec1", "record_output"},
        {"../../etc/passwd", "rec1", "etc_passwd"},
        {"__a  //  b__", "rec1", "a_b"},
        {"Bühne 2", "rec1", "B_hne_2"},
        {std::nullopt, "!!!", "record_output"},
    };
    for (const auto& c : cases) {
        OutputConfig output;
        output.id = c.id;
        output.friendly_name = c.friendly_name;
        EXPECT_EQ(settings::recording_name_stem(output), c.stem) << c.friendly_name.value_or("none");
    }
}

TEST(OutputOptions, RecordingFilePlaces) {
    EXPECT_EQ(settings::default_recordings_folder("/home/op"), "/home/op/Documents/orvane/records");
    EXPECT_EQ(settings::numbered_alternative("/r/show.mov", 2), "/r/show_2.mov");
    EXPECT_EQ(settings::numbered_alternative("/r/take.mp4", 3), "/r/take_3.mp4");
}

}  // namespace
