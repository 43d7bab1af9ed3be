#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "metal_engine/nv12_converter.hpp"
#include "platform/gpu/gpu.hpp"

// Pictures turned into the encoders' NV12 frames on the GPU (llvmpipe in
// CI): each colour comes out as the samples the encoders' own conversion of
// the BGRA picture gives, within 1, the right way up and the right way
// round; a picture known to be one colour is filled with the same samples
// without drawing.

namespace {

struct Colour {
    const char* name;
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

// The extremes of every channel, greys, and mixed colours whose chroma sits
// well away from the middle.
constexpr Colour kColours[] = {
    {"black", 0, 0, 0},       {"white", 255, 255, 255}, {"red", 255, 0, 0},     {"green", 0, 255, 0},
    {"blue", 0, 0, 255},      {"grey", 128, 128, 128},  {"orange", 230, 120, 20}, {"teal", 20, 160, 150},
    {"violet", 140, 40, 200}, {"dark", 10, 20, 30},
};

struct Samples {
    int y = 0;
    int cb = 0;
    int cr = 0;
};

struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// The encoders' own conversion of a 2x2 BGRA picture of one colour: full
// range in, BT.709 video range out, as the encoder sets its converter up.
Samples cpu_samples(const Colour& colour) {
    std::unique_ptr<SwsContext, ScalerFree> scaler(
        sws_getContext(2, 2, AV_PIX_FMT_BGRA, 2, 2, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    std::array<std::uint8_t, 16> bgra{};
    for (std::size_t texel = 0; texel < 4; ++texel) {
        bgra[texel * 4] = colour.b;
        bgra[texel * 4 + 1] = colour.g;
        bgra[texel * 4 + 2] = colour.r;
        bgra[texel * 4 + 3] = 255;
    }
    std::array<std::uint8_t, 4> y{};
    std::uint8_t cb = 0;
    std::uint8_t cr = 0;
    const std::uint8_t* source[1] = {bgra.data()};
    const int source_stride[1] = {8};
    std::uint8_t* planes[3] = {y.data(), &cb, &cr};
    const int strides[3] = {2, 1, 1};
    sws_scale(scaler.get(), source, source_stride, 0, 2, planes, strides);
    return {y[0], cb, cr};
}

// Rows top to bottom, BGRA: the four colours in the quadrants top left, top
// right, bottom left, bottom right.
std::vector<std::uint8_t> quadrants(std::uint32_t width, std::uint32_t height, const std::array<Colour, 4>& colours) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Colour& colour = colours[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
            std::uint8_t* pixel = &pixels[(std::size_t{y} * width + x) * 4];
            pixel[0] = colour.b;
            pixel[1] = colour.g;
            pixel[2] = colour.r;
            pixel[3] = 255;
        }
    }
    return pixels;
}

// The samples at luma position (x, y) of a packed NV12 frame.
Samples nv12_at(const std::vector<std::uint8_t>& frame, std::uint32_t width, std::uint32_t height, std::uint32_t x,
                std::uint32_t y) {
    const std::size_t chroma = std::size_t{width} * height + std::size_t{y / 2} * width + (x / 2) * 2;
    return {frame[std::size_t{y} * width + x], frame[chroma], frame[chroma + 1]};
}

void expect_near(const Samples& seen, const Samples& expected, const std::string& where) {
    EXPECT_NEAR(seen.y, expected.y, 1) << where << " luma";
    EXPECT_NEAR(seen.cb, expected.cb, 1) << where << " Cb";
    EXPECT_NEAR(seen.cr, expected.cr, 1) << where << " Cr";
}

class Nv12Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = platform::gpu::Device::create();
        ASSERT_TRUE(made) << made.error();
        device = std::move(*made);
        auto converter = metal_engine::Nv12Converter::create();
        ASSERT_TRUE(converter) << converter.error();
        nv12.emplace(std::move(*converter));
    }

    // The frame the GPU makes of `source` at width x height.
    std::vector<std::uint8_t> convert(const platform::gpu::Texture& source, std::uint32_t width, std::uint32_t height) {
        const auto [target_width, target_height] = metal_engine::Nv12Converter::target_size(width, height);
        auto target = platform::gpu::Texture::create(*device, target_width, target_height, platform::gpu::PixelFormat::rg8);
        EXPECT_TRUE(target) << target.error();
        if (!target) return {};
        nv12->convert(*device, source, **target);
        return (*target)->read_pixels();
    }

    std::shared_ptr<platform::gpu::Device> device;
    std::optional<metal_engine::Nv12Converter> nv12;
};

TEST_F(Nv12Conversion, ColoursComeOutAsTheEncodersOwnConversionGivesThemTheRightWayUp) {
    constexpr std::uint32_t kWidth = 16;
    constexpr std::uint32_t kHeight = 8;
    // At the frame's size, and at twice it (a 1080p program into its
    // 540-line stream), where each sample averages four texels of one colour.
    for (const std::uint32_t scale : {1u, 2u}) {
        // Four colours at a time, in turn in every quadrant.
        for (std::size_t first = 0; first < std::size(kColours); first += 2) {
            std::array<Colour, 4> colours{};
            for (std::size_t quadrant = 0; quadrant < 4; ++quadrant) {
                colours[quadrant] = kColours[(first + quadrant) % std::size(kColours)];
            }
            const std::uint32_t source_width = kWidth * scale;
            const std::uint32_t source_height = kHeight * scale;
            auto source = platform::gpu::Texture::create(*device, source_width, source_height,
                                                         platform::gpu::PixelFormat::bgra8);
            ASSERT_TRUE(source) << source.error();
            (*source)->upload(quadrants(source_width, source_height, colours));
            const std::vector<std::uint8_t> frame = convert(**source, kWidth, kHeight);
            ASSERT_EQ(frame.size(), std::size_t{kWidth} * kHeight * 3 / 2);
            // The middle of each quadrant: luma and the chroma pair covering it.
            const std::uint32_t xs[2] = {kWidth / 4, kWidth * 3 / 4};
            const std::uint32_t ys[2] = {kHeight / 4, kHeight * 3 / 4};
            for (std::size_t quadrant = 0; quadrant < 4; ++quadrant) {
                const Colour& colour = colours[quadrant];
                const std::string where = std::string(colour.name) + " in quadrant " + std::to_string(quadrant) +
                                          " at scale " + std::to_string(scale);
                const Samples expected = cpu_samples(colour);
                expect_near(nv12_at(frame, kWidth, kHeight, xs[quadrant % 2], ys[quadrant / 2]), expected, where);
                const metal_engine::Nv12Codes codes = metal_engine::nv12_codes(colour.r, colour.g, colour.b);
                expect_near({codes.luma, codes.cb, codes.cr}, expected, where + " (one-colour fill)");
            }
        }
    }
}

// Each chroma pair covers a 2x2 block of luma samples; a block split between
// two colours gets their mean, not one of them.
TEST_F(Nv12Conversion, ChromaIsTheMeanOfTheBlockItCovers) {
    constexpr std::uint32_t kWidth = 4;
    constexpr std::uint32_t kHeight = 2;
    const Colour red = kColours[2];
    const Colour blue = kColours[4];
    // Left column of each block red, right column blue.
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const Colour& colour = x % 2 == 0 ? red : blue;
            std::uint8_t* pixel = &pixels[(std::size_t{y} * kWidth + x) * 4];
            pixel[0] = colour.b;
            pixel[1] = colour.g;
            pixel[2] = colour.r;
            pixel[3] = 255;
        }
    }
    auto source = platform::gpu::Texture::create(*device, kWidth, kHeight, platform::gpu::PixelFormat::bgra8);
    ASSERT_TRUE(source) << source.error();
    (*source)->upload(pixels);
    const std::vector<std::uint8_t> frame = convert(**source, kWidth, kHeight);
    ASSERT_EQ(frame.size(), std::size_t{kWidth} * kHeight * 3 / 2);
    const Samples left = cpu_samples(red);
    const Samples right = cpu_samples(blue);
    for (std::uint32_t x = 0; x < kWidth; x += 2) {
        const Samples block = nv12_at(frame, kWidth, kHeight, x, 0);
        EXPECT_NEAR(frame[x], left.y, 1) << "luma " << x;
        EXPECT_NEAR(frame[x + 1], right.y, 1) << "luma " << x + 1;
        EXPECT_NEAR(block.cb, (left.cb + right.cb) / 2.0, 1) << "block " << x / 2;
        EXPECT_NEAR(block.cr, (left.cr + right.cr) / 2.0, 1) << "block " << x / 2;
    }
}

// A texture cleared to a colour is filled on the CPU with exactly what
// drawing and reading it back would give.
TEST_F(Nv12Conversion, AClearedTextureFillsTheFrameTheConversionWouldDraw) {
    constexpr std::uint32_t kWidth = 8;
    constexpr std::uint32_t kHeight = 4;
    const std::array<float, 4> colours[] = {
        {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.9f, 0.47f, 0.08f, 1.0f},
        {0.2f, 0.6f, 0.55f, 1.0f}};
    for (const auto& colour : colours) {
        SCOPED_TRACE(std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," + std::to_string(colour[2]));
        auto source = platform::gpu::Texture::create(*device, kWidth * 2, kHeight * 2, platform::gpu::PixelFormat::bgra8);
        ASSERT_TRUE(source) << source.error();
        device->clear(**source, colour);
        ASSERT_TRUE((*source)->cleared_colour().has_value());
        const std::vector<std::uint8_t> drawn = convert(**source, kWidth, kHeight);
        std::vector<std::uint8_t> filled;
        metal_engine::fill_nv12(filled, kWidth, kHeight, metal_engine::nv12_codes_for_clear_colour(colour));
        EXPECT_EQ(filled, drawn);
    }
}

}  // namespace
