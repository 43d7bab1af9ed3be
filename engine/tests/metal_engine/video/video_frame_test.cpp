#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "frame_fixtures.hpp"
#include "metal_engine/video/video_frame.hpp"
#include "metal_engine/video/video_output_format.hpp"

namespace {

using namespace metal_engine::video;

TEST(VideoFrame, SourceTimestampOnlyForFiniteNonNegativeTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double t : {nan, inf, -inf, -0.5}) {
        auto frame = frame_fixtures::frame_at(t);
        EXPECT_FALSE(frame.source_timestamp()) << t;
    }
    EXPECT_EQ(frame_fixtures::frame_at(0.0).source_timestamp(), 0.0);
    auto frame = frame_fixtures::frame_at(1.0);
    frame.set_source_metadata(2.0, 0);
    EXPECT_EQ(frame.source_timestamp(), 2.0);
    EXPECT_FALSE(frame.source_identity());
}

TEST(VideoFrame, PlaneLayoutDecidesTheYuvFieldsAndDefaultColour) {
    auto bgra = frame_fixtures::frame_at(0.0);
    EXPECT_FALSE(bgra.yuv_full_range());
    EXPECT_EQ(bgra.yuv_bit_depth(), 0);
    EXPECT_FALSE(bgra.nv12_planes());
    EXPECT_EQ(bgra.color_metadata(), VideoColorMetadata::sdr_bt709());
    auto p010 = frame_fixtures::frame_at(0.0, platform::av::PictureFormat::P010);
    EXPECT_EQ(p010.yuv_bit_depth(), 10);
    EXPECT_TRUE(p010.nv12_planes());
    EXPECT_EQ(p010.color_metadata(), VideoColorMetadata::unknown());
    EXPECT_EQ(frame_fixtures::frame_at(0.0, platform::av::PictureFormat::Rgba16Half).color_metadata(),
              VideoColorMetadata::linear_display_p3());
    EXPECT_FALSE(VideoFrame::from_picture(platform::av::Picture{}, 0.0));
}

TEST(VideoFrame, ShallowCopyKeepsThePixelsAliveAfterTheOriginalGoes) {
    std::weak_ptr<const void> pixels;
    std::optional<VideoFrame> copy;
    {
        auto frame = frame_fixtures::frame_at(0.5);
        pixels = frame.picture().storage;
        copy = frame.shallow_copy();
    }
    ASSERT_TRUE(copy);
    EXPECT_FALSE(pixels.expired());
    EXPECT_EQ(copy->timestamp(), 0.5);
    copy.reset();
    EXPECT_TRUE(pixels.expired());
}

TEST(ColourParsers, AttachmentWordsMapInOrder) {
    struct Case {
        const char* text;
        VideoColorPrimaries primaries;
        VideoTransferCharacteristic transfer;
    };
    using P = VideoColorPrimaries;
    using T = VideoTransferCharacteristic;
    const Case cases[] = {
        {"ITU_R_2100_HLG", P::Unknown, T::Hlg},   {"SMPTE_ST_2084_PQ", P::Unknown, T::Pq},
        {"IEC_sRGB", P::Bt709, T::Srgb},          {"ITU_R_709_2", P::Bt709, T::Bt709},
        {"Linear", P::Unknown, T::Linear},        {"ITU_R_2020", P::Bt2020, T::Unknown},
        {"P3_D65", P::DisplayP3, T::Unknown},     {"DCI_P3", P::DisplayP3, T::Unknown},
        {"EBU_3213", P::Unknown, T::Unknown},     {"", P::Unknown, T::Unknown},
        {"2020 and p3", P::Bt2020, T::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_color_primaries(c.text), c.primaries) << c.text;
        EXPECT_EQ(parse_transfer_characteristic(c.text), c.transfer) << c.text;
    }
}

TEST(HalfFloat, ConvertsExactly) {
    struct Case {
        std::uint16_t bits;
        float value;
    };
    const Case cases[] = {{0x3C00, 1.0f},          {0x0001, 5.9604645e-8f}, {0x03FF, 6.0975552e-5f},
                          {0x7BFF, 65504.0f},      {0x7C00, INFINITY},      {0xFC00, -INFINITY}};
    for (const Case& c : cases) EXPECT_EQ(f16_to_f32(c.bits), c.value) << std::hex << c.bits;
    EXPECT_TRUE(std::signbit(f16_to_f32(0x8000)));
    EXPECT_EQ(f16_to_f32(0x8000), 0.0f);
    EXPECT_TRUE(std::isnan(f16_to_f32(0x7E00)));
}

TEST(OutputFormat, ByteMappingAndTheNoFormatSentinel) {
    EXPECT_EQ(from_u8(0), VideoOutputPixelFormat::BGRA8);
    EXPECT_EQ(from_u8(2), VideoOutputPixelFormat::YUV420_10BIT);
    EXPECT_FALSE(from_u8(3));
    EXPECT_FALSE(from_u8(kNoActiveVideoOutputFormat));
    VideoOutputFormat format{VideoSwitches{}};
    EXPECT_EQ(format.active_pixel_format(), VideoOutputPixelFormat::BGRA8);
    format.set_active_pixel_format(VideoOutputPixelFormat::RGBA16Half);
    EXPECT_EQ(format.active_pixel_format(), VideoOutputPixelFormat::RGBA16Half);
}

// Each owner keeps its own record, starting from the layout its switches prefer.
TEST(OutputFormat, EachFormatStartsFromItsOwnSwitches) {
    struct Case {
        bool hdr;
        bool prefer_yuv;
        VideoOutputPixelFormat expected;
    };
    const Case cases[] = {{false, true, VideoOutputPixelFormat::BGRA8},
                          {true, true, VideoOutputPixelFormat::YUV420_10BIT},
                          {true, false, VideoOutputPixelFormat::RGBA16Half}};
    VideoOutputFormat other{VideoSwitches{}};
    other.set_active_pixel_format(VideoOutputPixelFormat::RGBA16Half);
    for (const Case& c : cases) {
        VideoSwitches switches;
        switches.hdr_video_render = c.hdr;
        switches.hdr_video_prefer_yuv = c.prefer_yuv;
        VideoOutputFormat format{switches};
        EXPECT_EQ(format.active_pixel_format(), c.expected) << c.hdr << c.prefer_yuv;
    }
    EXPECT_EQ(other.active_pixel_format(), VideoOutputPixelFormat::RGBA16Half);
}

TEST(OutputFormat, ResolvesColourFromFrameThenSourceThenDefaults) {
    using P = VideoColorPrimaries;
    using T = VideoTransferCharacteristic;
    const auto resolve = [](VideoColorMetadata frame, VideoColorMetadata source, VideoOutputPixelFormat kind,
                            Rgba16TransferMode mode) { return resolve_video_color_metadata(frame, source, kind, mode); };
    EXPECT_EQ(resolve({}, {}, VideoOutputPixelFormat::BGRA8, Rgba16TransferMode::Auto), (VideoColorMetadata{P::Bt709, T::Srgb}));
    EXPECT_EQ(resolve({}, VideoColorMetadata::linear_display_p3(), VideoOutputPixelFormat::BGRA8, Rgba16TransferMode::Auto),
              VideoColorMetadata::linear_display_p3());
    // PQ without primaries is BT.2020 before the source is consulted.
    EXPECT_EQ(resolve({P::Unknown, T::Pq}, {P::Bt709, T::Unknown}, VideoOutputPixelFormat::BGRA8, Rgba16TransferMode::Auto),
              (VideoColorMetadata{P::Bt709, T::Pq}));
    EXPECT_EQ(resolve({}, {}, VideoOutputPixelFormat::RGBA16Half, Rgba16TransferMode::ForceLinear),
              (VideoColorMetadata{P::Bt709, T::Linear}));
    // The per-output store: a null output stores nothing, the second value wins.
    VideoOutputFormat format{VideoSwitches{}};
    format.set_output_color_metadata(0, P::Bt2020, T::Pq);
    EXPECT_EQ(format.output_color_metadata(0), VideoColorMetadata::unknown());
    format.set_output_color_metadata(42, P::Bt2020, T::Pq);
    format.set_output_color_metadata(42, P::Bt709, T::Srgb);
    EXPECT_EQ(format.output_color_metadata(42), VideoColorMetadata::sdr_bt709());
    format.clear_output_color_metadata(42);
    EXPECT_EQ(format.output_color_metadata(42), VideoColorMetadata::unknown());
}

}  // namespace
