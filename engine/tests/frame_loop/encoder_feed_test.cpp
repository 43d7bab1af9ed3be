#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../platform/codec/decode_support.hpp"
#include "engine_state/previews.hpp"
#include "frame_loop/main_preview_streams.hpp"
#include "platform/codec/video_encoder.hpp"
#include "platform/gpu/gpu.hpp"

// A picture handed to a preview encoder through the real GPU layer: drawn at
// the encoder's size, read back and encoded, it decodes to the same picture,
// the right way up, whatever size it was drawn at.

namespace {

constexpr std::uint32_t kEncoderWidth = 64;
constexpr std::uint32_t kEncoderHeight = 32;

struct Quadrant {
    double x;
    double y;
    codec_test::Rgb colour;
};
const Quadrant kQuadrants[] = {
    {0.25, 0.25, {220, 30, 30}},    // top left
    {0.75, 0.25, {30, 200, 40}},    // top right
    {0.25, 0.75, {30, 40, 210}},    // bottom left
    {0.75, 0.75, {230, 230, 230}},  // bottom right
};

// Rows top to bottom, BGRA, each quadrant one colour.
std::vector<std::uint8_t> quadrant_pixels(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t index = (x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0);
            const codec_test::Rgb& colour = kQuadrants[index].colour;
            std::uint8_t* pixel = &pixels[(std::size_t{y} * width + x) * 4];
            pixel[0] = static_cast<std::uint8_t>(colour.b);
            pixel[1] = static_cast<std::uint8_t>(colour.g);
            pixel[2] = static_cast<std::uint8_t>(colour.r);
            pixel[3] = 255;
        }
    }
    return pixels;
}

TEST(ReadbackEncoderFeed, EncodesThePictureAtTheEncodersSizeTheRightWayUp) {
    auto device = platform::gpu::Device::create();
    ASSERT_TRUE(device) << device.error();
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    // Already the encoder's size; twice it (a 1080p program into a 540p
    // stream); a ratio that is not whole; and three times it (a 4K program
    // into a 720p stream), which is halved on the way.
    const Case cases[] = {{kEncoderWidth, kEncoderHeight}, {128, 64}, {160, 96}, {192, 96}, {256, 72}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height));
        auto texture = platform::gpu::Texture::create(**device, test.width, test.height, platform::gpu::PixelFormat::bgra8);
        ASSERT_TRUE(texture) << texture.error();
        (*texture)->upload(quadrant_pixels(test.width, test.height));

        platform::codec::AVAssetWriterEncoderConfig config;
        config.width = kEncoderWidth;
        config.height = kEncoderHeight;
        config.bitrate = 2'000'000;
        config.fps = 30;
        config.keyframe_interval = engine::preview_keyframe_interval_for_screen("main");
        config.codec = platform::codec::VideoCodec::H264;
        config.realtime = false;  // waits for room: no frame is dropped
        auto encoder = platform::codec::AVAssetWriterEncoder::create(config);
        ASSERT_TRUE(encoder) << encoder.error();

        // Each call hands over what the previous one read back; the GPU is
        // let finish between calls so every readback is ready when taken.
        engine::ReadbackEncoderFeed feed;
        for (int call = 0; call < 3; ++call) {
            ASSERT_TRUE(feed.feed(**device, **encoder, texture->get()).has_value());
            (*device)->finish();
        }
        ASSERT_TRUE(feed.feed(**device, **encoder, nullptr).has_value());
        (*encoder)->wait_for_completion();
        const auto frames = (*encoder)->get_encoded_frames();
        ASSERT_EQ(frames.size(), 3u);

        codec_test::Decoder decoder(AV_CODEC_ID_H264);
        ASSERT_TRUE(decoder.ok());
        const auto pictures = decoder.decode(frames);
        ASSERT_EQ(pictures.size(), 3u);
        for (const auto& picture : pictures) {
            ASSERT_EQ(picture.width, static_cast<int>(kEncoderWidth));
            ASSERT_EQ(picture.height, static_cast<int>(kEncoderHeight));
            // Within 40 per channel: the round trip through 4:2:0 video range
            // and quantisation at this tiny size moves colours that much.
            for (const Quadrant& quadrant : kQuadrants) {
                const auto seen = picture.at(static_cast<int>(quadrant.x * kEncoderWidth),
                                             static_cast<int>(quadrant.y * kEncoderHeight));
                EXPECT_NEAR(seen.r, quadrant.colour.r, 40) << quadrant.x << "," << quadrant.y;
                EXPECT_NEAR(seen.g, quadrant.colour.g, 40) << quadrant.x << "," << quadrant.y;
                EXPECT_NEAR(seen.b, quadrant.colour.b, 40) << quadrant.x << "," << quadrant.y;
            }
        }
    }
}

}  // namespace
