#include <span>

#include <gtest/gtest.h>

#include "platform/av/pixel_convert.hpp"

namespace {

using platform::av::PicturePlane;
using platform::av::YuvMatrix;

struct Bar {
    const char* name;
    int y, cb, cr;   // 8-bit video-range code values of the 75 % bar
    int r, g, b;     // the bar in full-range RGB (75 % of 255 = 191)
};

// Converts a 2×2 picture of one colour and returns its top-left pixel as R, G, B.
std::array<int, 3> convert(int y, int cb, int cr, YuvMatrix matrix) {
    std::uint8_t luma[4] = {std::uint8_t(y), std::uint8_t(y), std::uint8_t(y), std::uint8_t(y)};
    std::uint8_t chroma[2] = {std::uint8_t(cb), std::uint8_t(cr)};
    std::uint8_t bgra[16] = {};
    platform::av::nv12_to_bgra(PicturePlane{luma, 2, 2, 2}, PicturePlane{chroma, 2, 1, 1}, matrix, false, bgra, 8, 2, 2);
    return {bgra[2], bgra[1], bgra[0]};
}

TEST(Nv12ToBgra, SeventyFivePercentColourBarsComeBackAsTheirColours) {
    // Code values of the 75 % bars of ITU-R BT.709 and BT.601 (Cb first, as NV12 stores them).
    const Bar bt709[] = {
        {"white", 180, 128, 128, 191, 191, 191}, {"yellow", 168, 44, 136, 191, 191, 0},
        {"cyan", 145, 147, 44, 0, 191, 191},     {"green", 133, 63, 52, 0, 191, 0},
        {"magenta", 63, 193, 204, 191, 0, 191},  {"red", 51, 109, 212, 191, 0, 0},
        {"blue", 28, 212, 120, 0, 0, 191},       {"black", 16, 128, 128, 0, 0, 0},
    };
    const Bar bt601[] = {
        {"yellow", 162, 44, 142, 191, 191, 0}, {"cyan", 131, 156, 44, 0, 191, 191}, {"green", 112, 72, 58, 0, 191, 0},
        {"magenta", 84, 184, 198, 191, 0, 191}, {"red", 65, 100, 212, 191, 0, 0},   {"blue", 35, 212, 114, 0, 0, 191},
    };
    const auto check = [](std::span<const Bar> bars, YuvMatrix matrix, const char* label) {
        for (const Bar& bar : bars) {
            SCOPED_TRACE(std::string(label) + " " + bar.name);
            const auto rgb = convert(bar.y, bar.cb, bar.cr, matrix);
            EXPECT_NEAR(rgb[0], bar.r, 2);
            EXPECT_NEAR(rgb[1], bar.g, 2);
            EXPECT_NEAR(rgb[2], bar.b, 2);
        }
    };
    check(bt709, YuvMatrix::Bt709, "BT.709");
    check(bt601, YuvMatrix::Bt601, "BT.601");
}

TEST(Nv12ToBgra, HdPicturesUseBt709AndSmallerOnesBt601) {
    EXPECT_EQ(platform::av::default_yuv_matrix(720), YuvMatrix::Bt709);
    EXPECT_EQ(platform::av::default_yuv_matrix(1080), YuvMatrix::Bt709);
    EXPECT_EQ(platform::av::default_yuv_matrix(576), YuvMatrix::Bt601);
}

}  // namespace
