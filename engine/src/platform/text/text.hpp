#pragma once
// Paragraph text rasterising for text and timer layers: layout, wrapping,
// alignment and line height come from Pango, pixels from Cairo. Pure CPU work,
// safe on any thread; the caller uploads the bitmap.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace platform::text {

enum class Alignment : std::uint8_t { left, center, right, justified };
enum class VerticalAlignment : std::uint8_t { top, center, bottom };

using Rgba = std::array<float, 4>;  // straight alpha, 0..1

struct ParagraphRaster {
    std::string text;
    std::string font_family;
    float font_size_px = 72.0f;  // one point is one pixel of the bitmap
    Rgba text_color{1.0f, 1.0f, 1.0f, 1.0f};
    Rgba background_color{0.0f, 0.0f, 0.0f, 0.0f};
    Alignment alignment = Alignment::center;
    VerticalAlignment vertical_alignment = VerticalAlignment::center;
    float line_spacing = 1.0f;  // line height multiple
    float padding_px = 0.0f;    // inset on all four sides
    std::uint32_t width_px = 1;
    std::uint32_t height_px = 1;
};

struct Bitmap {
    // Rows top to bottom, R G B A bytes, colour premultiplied by alpha.
    std::vector<std::uint8_t> rgba;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
};

// Whether the font system knows the family (case-insensitive). An unknown
// family is drawn with the system font instead.
bool font_family_exists(std::string_view family);

// The background fills the whole bitmap; the text block is laid out inside
// the padded area, wrapped at its width, and lines that fall outside its
// height are clipped.
common::Result<Bitmap> rasterize_paragraph(const ParagraphRaster& request);

}  // namespace platform::text
