#pragma once
// The decoded picture every decoder hands to the renderer, with its colour
// description. On Linux a frame holds CPU planes (a reference-counted FFmpeg
// frame or plane buffer); the render thread uploads them into textures.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/av/picture.hpp"

namespace metal_engine::video {

enum class VideoColorPrimaries : std::uint8_t { Unknown = 0, Bt709 = 1, DisplayP3 = 2, Bt2020 = 3 };
enum class VideoTransferCharacteristic : std::uint8_t { Unknown = 0, Linear = 1, Srgb = 2, Bt709 = 3, Pq = 4, Hlg = 5 };

std::string_view to_string(VideoColorPrimaries primaries);
std::string_view to_string(VideoTransferCharacteristic transfer);

struct VideoColorMetadata {
    VideoColorPrimaries primaries = VideoColorPrimaries::Unknown;
    VideoTransferCharacteristic transfer = VideoTransferCharacteristic::Unknown;

    // Transfer first, the order in which every caller names them.
    static VideoColorMetadata make(VideoTransferCharacteristic transfer, VideoColorPrimaries primaries) {
        return VideoColorMetadata{primaries, transfer};
    }
    static VideoColorMetadata unknown() { return {}; }
    static VideoColorMetadata sdr_bt709() { return {VideoColorPrimaries::Bt709, VideoTransferCharacteristic::Srgb}; }
    static VideoColorMetadata linear_display_p3() {
        return {VideoColorPrimaries::DisplayP3, VideoTransferCharacteristic::Linear};
    }
    // Linear Display P3 for half-float pictures, SDR BT.709 for everything else.
    static VideoColorMetadata for_picture(const platform::av::Picture& picture);
    bool operator==(const VideoColorMetadata&) const = default;
};

// Substring matches in a fixed order, on the attachment words of the stream
// ("ITU_R_709_2", "SMPTE_ST_2084_PQ", …), ASCII case-insensitive.
VideoColorPrimaries parse_color_primaries(std::string_view text);
VideoTransferCharacteristic parse_transfer_characteristic(std::string_view text);

// The layout decoded video is requested in and imported as.
enum class VideoOutputPixelFormat : std::uint8_t { BGRA8 = 0, RGBA16Half = 1, YUV420_10BIT = 2 };
std::string_view label(VideoOutputPixelFormat format);
constexpr std::uint8_t as_u8(VideoOutputPixelFormat format) { return static_cast<std::uint8_t>(format); }
std::optional<VideoOutputPixelFormat> from_u8(std::uint8_t value);

// IEEE 754 binary16 to binary32, exactly.
float f16_to_f32(std::uint16_t bits);

class VideoFrame {
public:
    // Nothing for a picture without pixel memory. Single-plane pictures take
    // the default colour of their format; bi-planar ones stay unknown until
    // the producer sets their colour.
    static std::optional<VideoFrame> from_picture(platform::av::Picture picture, double timestamp);

    VideoFrame(VideoFrame&&) noexcept = default;
    VideoFrame& operator=(VideoFrame&&) noexcept = default;
    // Frames are duplicated only on purpose, through shallow_copy.
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    // A second frame over the same pixel memory (no pixel is copied).
    std::optional<VideoFrame> shallow_copy() const;

    const platform::av::Picture& picture() const { return picture_; }
    // The two planes of a bi-planar frame (luma, interleaved chroma).
    std::optional<std::pair<platform::av::PicturePlane, platform::av::PicturePlane>> nv12_planes() const;
    double timestamp() const { return timestamp_; }
    void set_timestamp(double timestamp) { timestamp_ = timestamp; }
    std::optional<double> source_timestamp() const { return source_timestamp_; }
    std::optional<std::uintptr_t> source_identity() const { return source_identity_; }
    std::uint32_t width() const { return picture_.width; }
    std::uint32_t height() const { return picture_.height; }
    VideoColorMetadata color_metadata() const { return color_metadata_; }
    bool yuv_full_range() const { return picture_.is_biplanar() && yuv_full_range_; }
    std::uint8_t yuv_bit_depth() const { return picture_.is_biplanar() ? yuv_bit_depth_ : 0; }

    void set_color_metadata(VideoColorPrimaries primaries, VideoTransferCharacteristic transfer) {
        color_metadata_ = VideoColorMetadata{primaries, transfer};
    }
    // A time that is not finite or below 0 and an identity of 0 become none.
    void set_source_metadata(std::optional<double> source_timestamp, std::optional<std::uintptr_t> source_identity);

private:
    VideoFrame() = default;

    platform::av::Picture picture_;
    double timestamp_ = 0.0;
    std::optional<double> source_timestamp_;
    std::optional<std::uintptr_t> source_identity_;
    VideoColorMetadata color_metadata_;
    bool yuv_full_range_ = false;
    std::uint8_t yuv_bit_depth_ = 0;
};

}  // namespace metal_engine::video
