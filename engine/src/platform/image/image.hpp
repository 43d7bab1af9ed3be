#pragma once
// Still images read from and written to files: pictures of many formats
// read through OpenImageIO, PNG snapshots of screens written through libpng.
// Neither library's headers leave this layer.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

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

struct ImageSize {
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
};

// 8-bit red, green, blue, alpha owned by the caller; rows top to bottom.
struct RgbaPicture {
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::vector<std::uint8_t> pixels;
};

// The reader picks the format by the file name's extension (ASCII case
// ignored): PNG, JPEG, GIF, WebP, BMP, TIFF, TGA, ICO, PNM, Radiance HDR,
// OpenEXR, DDS, QOI and farbfeld (".ff"). Another extension is an error.
// Errors are display texts.

// The picture's size from its header alone.
std::expected<ImageSize, std::string> read_image_size(const std::filesystem::path& path);

// The first picture of the file as 8-bit RGBA (grey becomes RGB, a missing
// alpha is opaque, wider samples are scaled down). A picture wider or taller
// than `max_side_px` is refused from its header, before any pixel is decoded.
// The pixels go into `storage` when it is large enough (a buffer used before
// is already in memory; a fresh one of a 4K picture costs the kernel
// thousands of page faults), else into a new buffer.
std::expected<RgbaPicture, std::string> read_image_rgba8(const std::filesystem::path& path,
                                                         std::uint32_t max_side_px,
                                                         std::vector<std::uint8_t> storage = {});

}  // namespace platform::image
