#include <gtest/gtest.h>

#include "platform/text/text.hpp"

namespace {

std::uint8_t alpha_at(const platform::text::Bitmap& bitmap, std::uint32_t x, std::uint32_t y) {
    return bitmap.rgba[(static_cast<std::size_t>(y) * bitmap.width_px + x) * 4 + 3];
}

TEST(Paragraph, GlyphsStayInsideThePaddedBoxOnATransparentBackground) {
    platform::text::ParagraphRaster request;
    request.text = "Orvane text";
    request.font_family = "DejaVu Sans";
    request.font_size_px = 20.0f;
    request.padding_px = 16.0f;
    request.width_px = 200;
    request.height_px = 80;
    auto bitmap = platform::text::rasterize_paragraph(request);
    ASSERT_TRUE(bitmap) << bitmap.error();
    ASSERT_EQ(bitmap->rgba.size(), 200u * 80u * 4u);
    int inside = 0;
    for (std::uint32_t y = 0; y < 80; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            const bool in_box = x >= 16 && x < 184 && y >= 16 && y < 64;
            if (!in_box) {
                ASSERT_EQ(alpha_at(*bitmap, x, y), 0) << x << "," << y;
            } else if (alpha_at(*bitmap, x, y) > 0) {
                ++inside;
            }
        }
    }
    EXPECT_GT(inside, 50);
}

TEST(Paragraph, BackgroundFillsEveryPixelPremultiplied) {
    platform::text::ParagraphRaster request;
    request.text = "";
    request.background_color = {1.0f, 0.0f, 0.0f, 0.5f};
    request.width_px = 4;
    request.height_px = 2;
    auto bitmap = platform::text::rasterize_paragraph(request);
    ASSERT_TRUE(bitmap);
    EXPECT_NEAR(bitmap->rgba[0], 128, 1);
    EXPECT_EQ(bitmap->rgba[1], 0);
    EXPECT_NEAR(bitmap->rgba[3], 128, 1);
}

TEST(Paragraph, AlignmentMovesTheTextAcrossTheBox) {
    auto leftmost_ink = [](platform::text::Alignment alignment) {
        platform::text::ParagraphRaster request;
        request.text = "ab";
        request.font_family = "DejaVu Sans";
        request.font_size_px = 16.0f;
        request.alignment = alignment;
        request.width_px = 200;
        request.height_px = 30;
        auto bitmap = platform::text::rasterize_paragraph(request);
        for (std::uint32_t x = 0; x < 200; ++x) {
            for (std::uint32_t y = 0; y < 30; ++y) {
                if (alpha_at(*bitmap, x, y) > 0) return x;
            }
        }
        return 200u;
    };
    const auto left = leftmost_ink(platform::text::Alignment::left);
    const auto center = leftmost_ink(platform::text::Alignment::center);
    const auto right = leftmost_ink(platform::text::Alignment::right);
    EXPECT_LT(left, 10u);
    EXPECT_GT(center, 70u);
    EXPECT_GT(right, 150u);
}

TEST(Paragraph, KnownAndUnknownFamilies) {
    EXPECT_TRUE(platform::text::font_family_exists("DejaVu Sans"));
    EXPECT_TRUE(platform::text::font_family_exists("dejavu sans"));
    EXPECT_FALSE(platform::text::font_family_exists("NoSuch"));
}

}  // namespace
