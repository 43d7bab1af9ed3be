#include "platform/codec/annexb.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::codec::ParameterSets;
using Bytes = std::vector<std::uint8_t>;

Bytes as_vector(std::span<const std::uint8_t> unit) { return Bytes(unit.begin(), unit.end()); }

TEST(AnnexB, SplitsUnitsAtThreeAndFourByteStartCodes) {
    const Bytes stream{0xFF, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x65, 0x88, 0x00};
    const auto units = platform::codec::annexb_nal_units(stream);
    ASSERT_EQ(units.size(), 3U);
    EXPECT_EQ(as_vector(units[0]), (Bytes{0x67, 0x42}));
    EXPECT_EQ(as_vector(units[1]), (Bytes{0x68, 0xCE}));
    // A trailing zero is part of the last unit's payload, not a start code.
    EXPECT_EQ(as_vector(units[2]), (Bytes{0x65, 0x88, 0x00}));
}

TEST(AnnexB, FindsH264AndHevcParameterSets) {
    const Bytes h264{0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x67, 0x64, 0, 0x28, 0, 0, 0, 1, 0x68, 0xEE, 0, 0, 0, 1, 0x65};
    const ParameterSets avc = platform::codec::h264_parameter_sets(h264);
    EXPECT_FALSE(avc.vps.has_value());
    EXPECT_EQ(avc.sps, (Bytes{0x67, 0x64, 0, 0x28}));
    EXPECT_EQ(avc.pps, (Bytes{0x68, 0xEE}));

    const Bytes hevc{0, 0, 0, 1, 0x40, 0x01, 0xAA, 0, 0, 0, 1, 0x42, 0x01, 0xBB, 0, 0, 0, 1, 0x44, 0x01, 0xCC, 0, 0, 0, 1, 0x26, 0x01};
    const ParameterSets hvc = platform::codec::hevc_parameter_sets(hevc);
    EXPECT_EQ(hvc.vps, (Bytes{0x40, 0x01, 0xAA}));
    EXPECT_EQ(hvc.sps, (Bytes{0x42, 0x01, 0xBB}));
    EXPECT_EQ(hvc.pps, (Bytes{0x44, 0x01, 0xCC}));
}

struct AvccCase {
    const char* name;
    Bytes sample;
    bool keyframe;
    Bytes expected;
};

class AvccToAnnexB : public ::testing::TestWithParam<AvccCase> {};

TEST_P(AvccToAnnexB, RewritesLengthPrefixes) {
    ParameterSets sets;
    sets.sps = Bytes{0x67, 0x01};
    sets.pps = Bytes{0x68, 0x02};
    EXPECT_EQ(platform::codec::convert_avcc_to_annexb(GetParam().sample, GetParam().keyframe, sets),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, AvccToAnnexB,
    ::testing::Values(
        AvccCase{"KeyFrameGetsParameterSetsFirst", {0, 0, 0, 2, 0x65, 0xAA}, true,
                 {0, 0, 0, 1, 0x67, 0x01, 0, 0, 0, 1, 0x68, 0x02, 0, 0, 0, 1, 0x65, 0xAA}},
        AvccCase{"DeltaFrameHasOnlyItsUnits", {0, 0, 0, 1, 0x41, 0, 0, 0, 1, 0x41}, false,
                 {0, 0, 0, 1, 0x41, 0, 0, 0, 1, 0x41}},
        AvccCase{"OverlongLastUnitIsDropped", {0, 0, 0, 1, 0x41, 0, 0, 0, 9, 0x41}, false, {0, 0, 0, 1, 0x41}},
        AvccCase{"ThreeByteSampleGivesNothing", {0, 0, 0}, false, {}},
        AvccCase{"ThreeByteKeySampleGivesOnlyParameterSets", {0, 0, 0}, true,
                 {0, 0, 0, 1, 0x67, 0x01, 0, 0, 0, 1, 0x68, 0x02}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnnexB, CodecStringComesFromTheSps) {
    EXPECT_EQ(platform::codec::webcodecs_codec_string_from_sps(Bytes{0x67, 0x42, 0xC0, 0x1F, 0xDA}), "avc1.42C01F");
    EXPECT_EQ(platform::codec::webcodecs_codec_string_from_sps(Bytes{0x67, 0x64, 0x00, 0x28}), "avc1.640028");
    EXPECT_FALSE(platform::codec::webcodecs_codec_string_from_sps(Bytes{0x68, 0x42, 0xC0, 0x1F}).has_value());
    EXPECT_FALSE(platform::codec::webcodecs_codec_string_from_sps(Bytes{0x67, 0x42}).has_value());
}

}  // namespace
