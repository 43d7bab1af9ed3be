#include "platform/codec/video_encoder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "decode_support.hpp"
#include "platform/codec/annexb.hpp"

namespace {

using codec_test::Rgb;
using platform::codec::AVAssetWriterEncoder;
using platform::codec::AVAssetWriterEncoderConfig;
using platform::codec::EncodedFrame;
using platform::codec::VideoCodec;

AVAssetWriterEncoderConfig config_for(VideoCodec codec, std::uint32_t width, std::uint32_t height, bool realtime) {
    AVAssetWriterEncoderConfig config;
    config.width = width;
    config.height = height;
    config.bitrate = 2'000'000;
    config.fps = 30;
    config.keyframe_interval = 30;
    config.codec = codec;
    config.realtime = realtime;
    return config;
}

std::unique_ptr<AVAssetWriterEncoder> make_encoder(const AVAssetWriterEncoderConfig& config) {
    auto encoder = AVAssetWriterEncoder::create(config);
    EXPECT_TRUE(encoder.has_value()) << (encoder ? "" : encoder.error());
    return encoder ? std::move(*encoder) : nullptr;
}

// Offline mode waits for room instead of dropping, so every frame is encoded.
std::vector<EncodedFrame> encode_all(AVAssetWriterEncoder& encoder, const std::vector<platform::codec::CpuFrame>& frames) {
    for (const auto& frame : frames) {
        EXPECT_TRUE(encoder.encode_frame(frame).has_value());
    }
    encoder.wait_for_completion();
    return encoder.get_encoded_frames();
}

void expect_colour_near(const Rgb& seen, const Rgb& expected) {
    constexpr int kTolerance = 12;  // 4:2:0 video range rounds a little
    EXPECT_NEAR(seen.r, expected.r, kTolerance);
    EXPECT_NEAR(seen.g, expected.g, kTolerance);
    EXPECT_NEAR(seen.b, expected.b, kTolerance);
}

struct CodecCase {
    const char* name;
    VideoCodec codec;
    AVCodecID decoder;
    bool annexb;
};

class EncodesSolidColours : public ::testing::TestWithParam<CodecCase> {};

TEST_P(EncodesSolidColours, DecodedPicturesShowTheColoursSent) {
    const auto param = GetParam();
    auto encoder = make_encoder(config_for(param.codec, 64, 48, false));
    ASSERT_NE(encoder, nullptr);
    const std::vector<Rgb> colours{{200, 30, 40}, {20, 180, 60}, {30, 40, 220}};
    std::vector<platform::codec::CpuFrame> frames;
    for (const Rgb& colour : colours) {
        frames.push_back(codec_test::solid_bgra(64, 48, colour));
    }
    const auto encoded = encode_all(*encoder, frames);
    ASSERT_EQ(encoded.size(), colours.size());
    EXPECT_TRUE(encoded.front().keyframe);
    for (std::size_t i = 1; i < encoded.size(); ++i) {
        EXPECT_LT(encoded[i - 1].pts_us, encoded[i].pts_us);
    }
    if (param.annexb) {
        ASSERT_GE(encoded.front().data.size(), 4U);
        EXPECT_EQ(encoded.front().data[0], 0);
        EXPECT_EQ(encoded.front().data[1], 0);
        // The key frame carries its parameter sets in band.
        EXPECT_TRUE(encoder->get_sps_pps().has_value());
    } else {
        EXPECT_FALSE(encoder->get_sps_pps().has_value());
    }

    codec_test::Decoder decoder(param.decoder);
    ASSERT_TRUE(decoder.ok());
    const auto pictures = decoder.decode(encoded);
    ASSERT_EQ(pictures.size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        EXPECT_EQ(pictures[i].width, 64);
        EXPECT_EQ(pictures[i].height, 48);
        expect_colour_near(pictures[i].at(32, 24), colours[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, EncodesSolidColours,
                         ::testing::Values(CodecCase{"H264", VideoCodec::H264, AV_CODEC_ID_H264, true},
                                           CodecCase{"Hevc", VideoCodec::Hevc, AV_CODEC_ID_HEVC, true},
                                           CodecCase{"ProRes422", VideoCodec::ProRes422, AV_CODEC_ID_PRORES, false},
                                           CodecCase{"ProRes4444", VideoCodec::ProRes4444, AV_CODEC_ID_PRORES, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoEncoder, ScalesNv12InputToItsOwnSize) {
    auto encoder = make_encoder(config_for(VideoCodec::H264, 64, 48, false));
    ASSERT_NE(encoder, nullptr);
    // Y 81, U 90, V 240: BT.709 video-range red.
    platform::codec::CpuFrame frame;
    frame.format = platform::codec::CpuPixelFormat::nv12;
    frame.width = 130;
    frame.height = 98;
    frame.pixels.assign(platform::codec::cpu_frame_size(frame.format, 130, 98), 0);
    std::fill_n(frame.pixels.begin(), 130 * 98, std::uint8_t{63});
    for (std::size_t i = 130 * 98; i < frame.pixels.size(); i += 2) {
        frame.pixels[i] = 102;
        frame.pixels[i + 1] = 240;
    }
    const auto encoded = encode_all(*encoder, {frame});
    codec_test::Decoder decoder(AV_CODEC_ID_H264);
    const auto pictures = decoder.decode(encoded);
    ASSERT_EQ(pictures.size(), 1U);
    EXPECT_EQ(pictures[0].width, 64);
    const Rgb centre = pictures[0].at(32, 24);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 40);
    EXPECT_LT(centre.b, 40);
}

TEST(VideoEncoder, ForcedKeyFrameAppliesToTheNextFrame) {
    auto encoder = make_encoder(config_for(VideoCodec::H264, 32, 32, false));
    ASSERT_NE(encoder, nullptr);
    const auto frame = codec_test::solid_bgra(32, 32, {10, 20, 30});
    auto first = encode_all(*encoder, {frame, frame});
    ASSERT_EQ(first.size(), 2U);
    EXPECT_FALSE(first[1].keyframe);
    encoder->force_keyframe();
    auto second = encode_all(*encoder, {frame, frame});
    ASSERT_EQ(second.size(), 2U);
    EXPECT_TRUE(second[0].keyframe);
    EXPECT_FALSE(second[1].keyframe);
    // The forced key frame restarts a decoder on its own: parameter sets first.
    const auto units = platform::codec::annexb_nal_units(second[0].data);
    ASSERT_FALSE(units.empty());
    bool has_sps = false;
    for (const auto unit : units) {
        has_sps = has_sps || platform::codec::h264_nal_type(unit) == 7;
    }
    EXPECT_TRUE(has_sps);
}

TEST(VideoEncoder, OfflineTimesAreFrameMultiples) {
    auto encoder = make_encoder(config_for(VideoCodec::H264, 32, 32, false));
    ASSERT_NE(encoder, nullptr);
    const auto frame = codec_test::solid_bgra(32, 32, {0, 0, 0});
    const auto encoded = encode_all(*encoder, {frame, frame, frame});
    ASSERT_EQ(encoded.size(), 3U);
    // 90000 / 30 = 3000 ticks, 33,333 microseconds.
    EXPECT_EQ(encoded[0].pts_us, 0);
    EXPECT_EQ(encoded[1].pts_us, 33'333);
    EXPECT_EQ(encoded[2].pts_us, 66'666);
}

TEST(VideoEncoder, HevcBitRateChangeRestartsWithAKeyFrame) {
    auto encoder = make_encoder(config_for(VideoCodec::Hevc, 64, 48, false));
    ASSERT_NE(encoder, nullptr);
    const auto frame = codec_test::solid_bgra(64, 48, {90, 90, 90});
    ASSERT_EQ(encode_all(*encoder, {frame, frame}).size(), 2U);
    ASSERT_TRUE(encoder->set_average_bitrate(500'000).has_value());
    EXPECT_EQ(encoder->config().bitrate, 500'000U);
    const auto after = encode_all(*encoder, {frame});
    ASSERT_EQ(after.size(), 1U);
    EXPECT_TRUE(after[0].keyframe);
}

TEST(VideoEncoder, Main10ProfileIsHevcOnly) {
    auto h264 = make_encoder(config_for(VideoCodec::H264, 32, 32, false));
    ASSERT_NE(h264, nullptr);
    EXPECT_TRUE(h264->set_hevc_main10_profile(true).has_value());
    EXPECT_EQ(h264->input_format(), platform::codec::EncoderInputFormat::Bgra8);

    auto hevc = make_encoder(config_for(VideoCodec::Hevc, 64, 48, false));
    ASSERT_NE(hevc, nullptr);
    ASSERT_TRUE(hevc->set_hevc_main10_profile(true).has_value());
    EXPECT_EQ(hevc->input_format(), platform::codec::EncoderInputFormat::P010Main10);
    const auto encoded = encode_all(*hevc, {codec_test::solid_bgra(64, 48, {200, 30, 40})});
    codec_test::Decoder decoder(AV_CODEC_ID_HEVC);
    const auto pictures = decoder.decode(encoded);
    ASSERT_EQ(pictures.size(), 1U);
    expect_colour_near(pictures[0].at(32, 24), {200, 30, 40});
}

TEST(VideoEncoder, RefusesAFrameWhoseBytesDoNotMatchItsSize) {
    auto encoder = make_encoder(config_for(VideoCodec::H264, 32, 32, true));
    ASSERT_NE(encoder, nullptr);
    auto frame = codec_test::solid_bgra(32, 32, {0, 0, 0});
    frame.pixels.pop_back();
    const auto result = encoder->encode_frame(frame);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Failed to encode frame: 4095 bytes do not make a 32x32 BGRA frame");
    EXPECT_EQ(encoder->frame_count(), 0U);
}

TEST(VideoEncoder, RealTimeDropsFramesWhenTheQueueIsFullInsteadOfWaiting) {
    auto encoder = make_encoder(config_for(VideoCodec::H264, 640, 360, true));
    ASSERT_NE(encoder, nullptr);
    const auto frame = codec_test::solid_bgra(640, 360, {1, 2, 3});
    // Far more frames than the worker can take at once: the call never
    // blocks, and whatever is not queued is counted as dropped.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(encoder->encode_frame(frame).has_value());
    }
    encoder->wait_for_completion();
    const auto encoded = encoder->get_encoded_frames();
    EXPECT_EQ(encoded.size() + encoder->backpressure_drops(), 40U);
    EXPECT_EQ(encoder->frame_count(), encoded.size());
}

}  // namespace
