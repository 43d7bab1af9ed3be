#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "common/logging.hpp"
#include "platform/text/text.hpp"

namespace platform::text {
namespace {

std::string lower_ascii(std::string_view value) {
    std::string out(value);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// Font families do not change while the engine runs; listing them once keeps
// the per-raster check to a set lookup.
const std::set<std::string>& known_families() {
    static const std::set<std::string> families = [] {
        std::set<std::string> names;
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(map, &list, &count);
        for (int i = 0; i < count; ++i) {
            names.insert(lower_ascii(pango_font_family_get_name(list[i])));
        }
        g_free(list);
        return names;
    }();
    return families;
}

// Pango's font map is not thread-safe to build concurrently.
std::mutex& pango_mutex() {
    static std::mutex mutex;
    return mutex;
}

PangoAlignment pango_alignment(Alignment alignment) {
    switch (alignment) {
        case Alignment::left:
        case Alignment::justified: return PANGO_ALIGN_LEFT;
        case Alignment::right: return PANGO_ALIGN_RIGHT;
        case Alignment::center: return PANGO_ALIGN_CENTER;
    }
    return PANGO_ALIGN_CENTER;
}


}  // namespace

bool font_family_exists(std::string_view family) {
    std::lock_guard lock(pango_mutex());
    return known_families().contains(lower_ascii(family));
}

common::Result<Bitmap> rasterize_paragraph(const ParagraphRaster& request) {
    const int width = static_cast<int>(std::clamp<std::uint32_t>(request.width_px, 1, 16384));
    const int height = static_cast<int>(std::clamp<std::uint32_t>(request.height_px, 1, 16384));
    std::lock_guard lock(pango_mutex());

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return common::fail("Failed to create text bitmap");
    }
    cairo_t* cr = cairo_create(surface);

    const auto& bg = request.background_color;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, bg[0], bg[1], bg[2], bg[3]);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    const double padding = request.padding_px;
    const double available_width = std::max(static_cast<double>(static_cast<float>(width) - 2.0f * request.padding_px), 1.0);
    const double available_height = std::max(static_cast<double>(static_cast<float>(height) - 2.0f * request.padding_px), 1.0);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    const bool known = known_families().contains(lower_ascii(request.font_family));
    pango_font_description_set_family(font, known ? request.font_family.c_str() : "Sans");
    pango_font_description_set_absolute_size(font, request.font_size_px * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, static_cast<int>(available_width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, pango_alignment(request.alignment));
    pango_layout_set_justify(layout, request.alignment == Alignment::justified);
    pango_layout_set_line_spacing(layout, request.line_spacing);
    pango_layout_set_text(layout, request.text.c_str(), static_cast<int>(request.text.size()));

    int text_width = 0;
    int text_height = 0;
    pango_layout_get_pixel_size(layout, &text_width, &text_height);
    const double block_height = std::min(std::max(static_cast<double>(text_height), 1.0), available_height);
    const double slack = std::max(available_height - block_height, 0.0);
    double offset = slack / 2.0;
    if (request.vertical_alignment == VerticalAlignment::top) {
        offset = 0.0;
    } else if (request.vertical_alignment == VerticalAlignment::bottom) {
        offset = slack;
    }

    // Lines that do not fit the frame are not drawn.
    cairo_rectangle(cr, padding, padding + offset, available_width, block_height);
    cairo_clip(cr);
    const auto& fg = request.text_color;
    cairo_set_source_rgba(cr, fg[0], fg[1], fg[2], fg[3]);
    cairo_move_to(cr, padding, padding + offset);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    Bitmap bitmap;
    bitmap.width_px = static_cast<std::uint32_t>(width);
    bitmap.height_px = static_cast<std::uint32_t>(height);
    bitmap.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* out = bitmap.rgba.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            // Cairo keeps premultiplied ARGB in native 32-bit words.
            const std::uint32_t pixel = row[x];
            out[x * 4 + 0] = static_cast<std::uint8_t>((pixel >> 16) & 0xFF);
            out[x * 4 + 1] = static_cast<std::uint8_t>((pixel >> 8) & 0xFF);
            out[x * 4 + 2] = static_cast<std::uint8_t>(pixel & 0xFF);
            out[x * 4 + 3] = static_cast<std::uint8_t>((pixel >> 24) & 0xFF);
        }
    }
    cairo_surface_destroy(surface);
    return bitmap;
}

}  // namespace platform::text
