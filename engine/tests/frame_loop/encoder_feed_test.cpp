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
    using Conversion = engine::ReadbackEncoderFeed::Conversion;
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        Conversion conversion;
    };
    // Already the encoder's size; twice it (a 1080p program into a 540p
    // stream); a ratio that is not whole; and three times it (a 4K program
    // into a 720p stream), which is halved on the way; each converted to
    // the encoder's samples on the GPU and on the CPU.
    std::vector<Case> cases;
    for (const Conversion conversion : {Conversion::gpu, Conversion::cpu}) {
        for (const auto& [width, height] : {std::pair<std::uint32_t, std::uint32_t>{kEncoderWidth, kEncoderHeight},
                                            {128, 64}, {160, 96}, {192, 96}, {256, 72}}) {
            cases.push_back({width, height, conversion});
        }
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height) +
                     (test.conversion == Conversion::gpu ? " on the GPU" : " on the CPU"));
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
        engine::ReadbackEncoderFeed feed(test.conversion);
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

// A picture known to be one colour (a program with nothing on it) is handed
// to the encoder without a readback, a frame per call as a read picture
// would be, and decodes to that colour; once something is drawn into it,
// it is read back again.
TEST(ReadbackEncoderFeed, AClearedPictureIsEncodedWithoutBeingReadBack) {
    auto device = platform::gpu::Device::create();
    ASSERT_TRUE(device) << device.error();
    platform::codec::AVAssetWriterEncoderConfig config;
    config.width = kEncoderWidth;
    config.height = kEncoderHeight;
    config.bitrate = 2'000'000;
    config.fps = 30;
    config.keyframe_interval = engine::preview_keyframe_interval_for_screen("main");
    config.codec = platform::codec::VideoCodec::H264;
    config.realtime = false;
    auto encoder = platform::codec::AVAssetWriterEncoder::create(config);
    ASSERT_TRUE(encoder) << encoder.error();
    auto texture = platform::gpu::Texture::create(**device, kEncoderWidth * 2, kEncoderHeight * 2,
                                                  platform::gpu::PixelFormat::bgra8);
    ASSERT_TRUE(texture) << texture.error();
    (*device)->clear(**texture, {0.9f, 0.47f, 0.08f, 1.0f});

    engine::ReadbackEncoderFeed feed;
    for (int call = 0; call < 3; ++call) {
        ASSERT_TRUE(feed.feed(**device, **encoder, texture->get()).has_value());
    }
    EXPECT_EQ(feed.readbacks_started(), 0u);
    // Drawn into, the texture is no longer known to be one colour.
    (*texture)->upload(quadrant_pixels(kEncoderWidth * 2, kEncoderHeight * 2));
    ASSERT_TRUE(feed.feed(**device, **encoder, texture->get()).has_value());
    EXPECT_EQ(feed.readbacks_started(), 1u);
    (*device)->finish();
    ASSERT_TRUE(feed.feed(**device, **encoder, nullptr).has_value());
    (*encoder)->wait_for_completion();
    const auto frames = (*encoder)->get_encoded_frames();
    ASSERT_EQ(frames.size(), 4u);

    codec_test::Decoder decoder(AV_CODEC_ID_H264);
    ASSERT_TRUE(decoder.ok());
    const auto pictures = decoder.decode(frames);
    ASSERT_EQ(pictures.size(), 4u);
    for (std::size_t index = 0; index < 3; ++index) {
        // Within 8 per channel: one flat colour survives 4:2:0 video range
        // and quantisation nearly whole.
        const auto seen = pictures[index].at(kEncoderWidth / 2, kEncoderHeight / 2);
        EXPECT_NEAR(seen.r, 230, 8) << "frame " << index;
        EXPECT_NEAR(seen.g, 120, 8) << "frame " << index;
        EXPECT_NEAR(seen.b, 20, 8) << "frame " << index;
    }
    const auto last = pictures[3].at(static_cast<int>(kQuadrants[0].x * kEncoderWidth),
                                     static_cast<int>(kQuadrants[0].y * kEncoderHeight));
    EXPECT_NEAR(last.r, kQuadrants[0].colour.r, 40);
    EXPECT_NEAR(last.g, kQuadrants[0].colour.g, 40);
    EXPECT_NEAR(last.b, kQuadrants[0].colour.b, 40);
}

// A picture twice the stream's size is halved on the CPU while it is copied
// out of the readback: each texel must be the rounded mean of the 2x2 it
// covers, in every column (the vector steps and the tail after them) and the
// same picture the GPU's linear blit to half the size gives; read in the
// order the texture is stored in, red and blue trade places on the way.
TEST(HalveBgra, EachTexelIsTheMeanOfTheTwoByTwoItCovers) {
    auto device = platform::gpu::Device::create();
    ASSERT_TRUE(device) << device.error();
    struct Case {
        std::uint32_t width;  // of the halved picture
        std::uint32_t height;
    };
    // One column (the tail alone), two (one two-column step), five (a
    // four-column step and a tail), seven (one step of each width and a
    // tail), and a wider one over several rows.
    const Case cases[] = {{1, 1}, {2, 1}, {5, 3}, {7, 2}, {33, 7}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height));
        const std::uint32_t source_width = test.width * 2;
        const std::uint32_t source_height = test.height * 2;
        // Values that make every remainder of a sum of four appear, and the
        // extremes, so rounding and saturation both show.
        std::vector<std::uint8_t> source(std::size_t{source_width} * source_height * 4);
        for (std::size_t i = 0; i < source.size(); ++i) {
            source[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 255 : (i * 37 + i / 5) % 256);
        }
        std::vector<std::uint8_t> halved;
        engine::halve_bgra(source, test.width, test.height, halved);
        ASSERT_EQ(halved.size(), std::size_t{test.width} * test.height * 4);

        auto texture = platform::gpu::Texture::create(**device, source_width, source_height, platform::gpu::PixelFormat::bgra8);
        ASSERT_TRUE(texture) << texture.error();
        (*texture)->upload(source);
        auto half = platform::gpu::Texture::create(**device, test.width, test.height, platform::gpu::PixelFormat::bgra8);
        ASSERT_TRUE(half) << half.error();
        (*device)->blit(**texture, **half, {0, 0, test.width, test.height}, platform::gpu::BlitFilter::linear);
        const std::vector<std::uint8_t> blitted = (*half)->read_pixels();
        ASSERT_EQ(blitted.size(), halved.size());

        for (std::uint32_t y = 0; y < test.height; ++y) {
            for (std::uint32_t x = 0; x < test.width; ++x) {
                for (std::size_t channel = 0; channel < 4; ++channel) {
                    const auto at = [&](std::uint32_t sx, std::uint32_t sy) {
                        return unsigned{source[(std::size_t{sy} * source_width + sx) * 4 + channel]};
                    };
                    const unsigned sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                         at(2 * x + 1, 2 * y + 1);
                    const std::size_t index = (std::size_t{y} * test.width + x) * 4 + channel;
                    // The exact mean rounded to the nearest level, half up.
                    EXPECT_EQ(unsigned{halved[index]}, (sum + 2) / 4) << x << "," << y << " channel " << channel;
                    // The GPU filters in its own fixed point: within one level.
                    EXPECT_NEAR(int{halved[index]}, int{blitted[index]}, 1) << x << "," << y << " channel " << channel;
                }
            }
        }
        // The same source taken as RGBA comes out as the same means in BGRA
        // order: first and third channel traded, the others in place.
        std::vector<std::uint8_t> swapped;
        engine::halve_bgra(source, test.width, test.height, swapped, true);
        ASSERT_EQ(swapped.size(), halved.size());
        for (std::size_t texel = 0; texel < halved.size() / 4; ++texel) {
            const std::size_t order[4] = {2, 1, 0, 3};
            for (std::size_t channel = 0; channel < 4; ++channel) {
                EXPECT_EQ(swapped[texel * 4 + order[channel]], halved[texel * 4 + channel])
                    << "texel " << texel << " channel " << channel;
            }
        }
    }
}

}  // namespace
