#include "metal_engine/video/video_frame.hpp"

#include <bit>
#include <cmath>

#include "common/text.hpp"

namespace metal_engine::video {

std::string_view to_string(VideoColorPrimaries primaries) {
    switch (primaries) {
        case VideoColorPrimaries::Bt709: return "Bt709";
        case VideoColorPrimaries::DisplayP3: return "DisplayP3";
        case VideoColorPrimaries::Bt2020: return "Bt2020";
        case VideoColorPrimaries::Unknown: break;
    }
    return "Unknown";
}

std::string_view to_string(VideoTransferCharacteristic transfer) {
    switch (transfer) {
        case VideoTransferCharacteristic::Linear: return "Linear";
        case VideoTransferCharacteristic::Srgb: return "Srgb";
        case VideoTransferCharacteristic::Bt709: return "Bt709";
        case VideoTransferCharacteristic::Pq: return "Pq";
        case VideoTransferCharacteristic::Hlg: return "Hlg";
        case VideoTransferCharacteristic::Unknown: break;
    }
    return "Unknown";
}

VideoColorMetadata VideoColorMetadata::for_picture(const platform::av::Picture& picture) {
    return picture.format == platform::av::PictureFormat::Rgba16Half ? linear_display_p3() : sdr_bt709();
}

VideoColorPrimaries parse_color_primaries(std::string_view text) {
    const std::string lower = common::ascii_lowercase(text);
    const auto has = [&](std::string_view fragment) { return lower.find(fragment) != std::string::npos; };
    if (has("2020")) return VideoColorPrimaries::Bt2020;
    if (has("display_p3") || has("p3_d65") || has("p3")) return VideoColorPrimaries::DisplayP3;
    if (has("709") || has("601") || has("srgb")) return VideoColorPrimaries::Bt709;
    return VideoColorPrimaries::Unknown;
}

VideoTransferCharacteristic parse_transfer_characteristic(std::string_view text) {
    const std::string lower = common::ascii_lowercase(text);
    const auto has = [&](std::string_view fragment) { return lower.find(fragment) != std::string::npos; };
    if (has("smpte_st_2084") || has("2084") || has("pq")) return VideoTransferCharacteristic::Pq;
    if (has("2100_hlg") || has("hlg")) return VideoTransferCharacteristic::Hlg;
    if (has("linear")) return VideoTransferCharacteristic::Linear;
    if (has("srgb")) return VideoTransferCharacteristic::Srgb;
    if (has("709")) return VideoTransferCharacteristic::Bt709;
    return VideoTransferCharacteristic::Unknown;
}

std::string_view label(VideoOutputPixelFormat format) {
    switch (format) {
        case VideoOutputPixelFormat::RGBA16Half: return "RGBA16Half";
        case VideoOutputPixelFormat::YUV420_10BIT: return "YUV420_10BIT";
        case VideoOutputPixelFormat::BGRA8: break;
    }
    return "BGRA8";
}

std::optional<VideoOutputPixelFormat> from_u8(std::uint8_t value) {
    if (value <= 2) {
        return static_cast<VideoOutputPixelFormat>(value);
    }
    return std::nullopt;
}

float f16_to_f32(std::uint16_t bits) {
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    std::uint32_t mantissa = bits & 0x3FFu;
    std::uint32_t out = 0;
    if (exponent == 31) {
        out = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        out = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        out = sign;
    } else {
        int e = -14;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --e;
        }
        out = sign | (static_cast<std::uint32_t>(e + 127) << 23) | ((mantissa & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(out);
}

std::optional<VideoFrame> VideoFrame::from_picture(platform::av::Picture picture, double timestamp) {
    if (!picture.storage || picture.planes[0].data == nullptr ||
        (picture.is_biplanar() && picture.planes[1].data == nullptr) ||
        (picture.is_planar_yuv() && (picture.planes[1].data == nullptr || picture.planes[2].data == nullptr))) {
        return std::nullopt;
    }
    VideoFrame frame;
    frame.timestamp_ = timestamp;
    if (std::isfinite(timestamp) && timestamp >= 0.0) {
        frame.source_timestamp_ = timestamp;
    }
    if (picture.is_biplanar()) {
        frame.color_metadata_ = VideoColorMetadata::unknown();
        frame.yuv_full_range_ = picture.colour.full_range;
        frame.yuv_bit_depth_ = picture.format == platform::av::PictureFormat::P010 ? 10 : 8;
    } else {
        frame.color_metadata_ = VideoColorMetadata::for_picture(picture);
    }
    frame.picture_ = std::move(picture);
    return frame;
}

std::optional<VideoFrame> VideoFrame::shallow_copy() const {
    if (!picture_.storage) {
        return std::nullopt;
    }
    VideoFrame copy;
    copy.picture_ = picture_;
    copy.timestamp_ = timestamp_;
    copy.source_timestamp_ = source_timestamp_;
    copy.source_identity_ = source_identity_;
    copy.color_metadata_ = color_metadata_;
    copy.yuv_full_range_ = yuv_full_range_;
    copy.yuv_bit_depth_ = yuv_bit_depth_;
    return copy;
}

std::optional<std::pair<platform::av::PicturePlane, platform::av::PicturePlane>> VideoFrame::nv12_planes() const {
    if (!picture_.is_biplanar()) {
        return std::nullopt;
    }
    return std::make_pair(picture_.planes[0], picture_.planes[1]);
}

void VideoFrame::set_source_metadata(std::optional<double> source_timestamp,
                                     std::optional<std::uintptr_t> source_identity) {
    source_timestamp_ = source_timestamp && std::isfinite(*source_timestamp) && *source_timestamp >= 0.0
                            ? source_timestamp
                            : std::nullopt;
    source_identity_ = source_identity && *source_identity != 0 ? source_identity : std::nullopt;
}

}  // namespace metal_engine::video
