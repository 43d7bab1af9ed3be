#pragma once
// Still images written to files: for now PNG snapshots of screens. libpng's
// headers stay inside this layer.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace platform::image {

// 8-bit red, green, blue, alpha; rows top to bottom, tightly packed.
struct RgbaImage {
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::span<const std::uint8_t> pixels;
};

// Which step failed, so callers can put their own words around the cause.
struct PngError {
    enum class Step { open_file, set_up_encoder, encode, flush } step;
    std::string cause;
};

// Creates or truncates `path` and writes the image as a PNG there. The pixel
// span must hold width_px * height_px * 4 bytes; the caller checks that.
std::expected<void, PngError> write_png_file(const std::filesystem::path& path, RgbaImage image);

}  // namespace platform::image
