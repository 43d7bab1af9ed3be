#pragma once
// A decoded picture in CPU memory, as the decoders hand it to the render
// thread. GL contexts are single-threaded, so no decoder thread makes
// textures: the render thread uploads these planes (BGRA8 or RGBA8, R8/RG8,
// R16/RG16, or the decoder's own three Y'CbCr planes) through the GPU layer.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace platform::av {

enum class PictureFormat : std::uint8_t {
    Bgra8,       // one plane, 4 bytes per pixel, B G R A in memory
    // One plane, 4 bytes per pixel, R G B A in memory: the order GL stores
    // 8-bit colour textures in, so an upload is a plain copy where BGRA
    // costs the driver a byte-by-byte swizzle (eight times the time for a
    // 1080p picture on a software rasteriser).
    Rgba8,
    Rgba16Half,  // one plane, 8 bytes per pixel (never produced by the readers yet)
    Nv12,        // luma R8 plane + interleaved Cb/Cr RG8 plane at half size
    P010,        // luma R16 + Cb/Cr RG16 at half size; 10-bit codes in the high bits (code·64)
    // The decoder's own Y', Cb and Cr planes, video range, unconverted: one
    // byte per sample, or two with 10-bit codes in the low bits. The chroma
    // planes may be narrower and shorter than the luma plane. The render
    // thread converts them to BGRA8 on the GPU, which spares the decoding
    // thread the conversion and a new BGRA buffer per picture.
    PlanarYuv,
};

// How the codes of a PlanarYuv picture become R'G'B': the weights of red and
// blue in luma (the matrix) and the depth of the codes.
struct YuvCoding {
    float red_weight = 0.0f;
    float blue_weight = 0.0f;
    int bit_depth = 8;
};

struct PicturePlane {
    const std::uint8_t* data = nullptr;
    int stride_bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Colour as the stream describes it, in the words the colour parsers of the
// decoder understand ("ITU_R_709_2", "SMPTE_ST_2084_PQ", …); absent when the
// stream does not say.
struct PictureColour {
    std::optional<std::string_view> transfer_function;
    std::optional<std::string_view> color_primaries;
    bool full_range = false;
};

// Copies share the pixel memory: `storage` keeps the FFmpeg frame (or the
// buffer the planes live in) alive for as long as any copy exists.
struct Picture {
    PictureFormat format = PictureFormat::Bgra8;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<PicturePlane, 3> planes{};
    PictureColour colour;
    YuvCoding yuv;  // PlanarYuv only
    std::shared_ptr<const void> storage;

    bool is_biplanar() const { return format == PictureFormat::Nv12 || format == PictureFormat::P010; }
    bool is_planar_yuv() const { return format == PictureFormat::PlanarYuv; }
    // Identity of the memory the planes live in; never 0 for a decoded picture.
    std::uintptr_t identity() const { return reinterpret_cast<std::uintptr_t>(storage.get()); }
};

}  // namespace platform::av
