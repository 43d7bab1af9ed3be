#include "metal_engine/video/video_output_format.hpp"

namespace metal_engine::video {

namespace {

bool is_pq_or_hlg(VideoTransferCharacteristic transfer) {
    return transfer == VideoTransferCharacteristic::Pq || transfer == VideoTransferCharacteristic::Hlg;
}

}  // namespace

VideoOutputPixelFormat preferred_video_output_pixel_format(const VideoSwitches& switches) {
    if (!switches.hdr_video_render) return VideoOutputPixelFormat::BGRA8;
    return switches.hdr_video_prefer_yuv ? VideoOutputPixelFormat::YUV420_10BIT : VideoOutputPixelFormat::RGBA16Half;
}

VideoOutputFormat::VideoOutputFormat(const VideoSwitches& switches, bool planar_yuv_accepted)
    : preferred_(preferred_video_output_pixel_format(switches)),
      rgba16_transfer_mode_(switches.rgba16_transfer_mode),
      planar_yuv_accepted_(planar_yuv_accepted) {}

platform::av::PictureFormat VideoOutputFormat::eight_bit_picture_format() const {
    return planar_yuv_accepted_ ? platform::av::PictureFormat::PlanarYuv : platform::av::PictureFormat::Rgba8;
}

VideoOutputPixelFormat VideoOutputFormat::active_pixel_format() {
    if (auto stored = from_u8(active_.load(std::memory_order_relaxed))) return *stored;
    set_active_pixel_format(preferred_);
    return preferred_;
}

void VideoOutputFormat::set_active_pixel_format(VideoOutputPixelFormat format) {
    active_.store(as_u8(format), std::memory_order_relaxed);
}

void VideoOutputFormat::set_output_color_metadata(std::uintptr_t output, VideoColorPrimaries primaries,
                                                  VideoTransferCharacteristic transfer) {
    if (output == 0) return;
    std::lock_guard lock(colors_mutex_);
    colors_[output] = VideoColorMetadata{primaries, transfer};
}

void VideoOutputFormat::clear_output_color_metadata(std::uintptr_t output) {
    if (output == 0) return;
    std::lock_guard lock(colors_mutex_);
    colors_.erase(output);
}

VideoColorMetadata VideoOutputFormat::output_color_metadata(std::uintptr_t output) const {
    if (output == 0) return VideoColorMetadata::unknown();
    std::lock_guard lock(colors_mutex_);
    auto found = colors_.find(output);
    return found == colors_.end() ? VideoColorMetadata::unknown() : found->second;
}

VideoColorMetadata resolve_video_color_metadata(VideoColorMetadata frame, VideoColorMetadata source,
                                                VideoOutputPixelFormat kind, Rgba16TransferMode mode) {
    VideoColorMetadata resolved = frame;
    if (resolved.transfer == VideoTransferCharacteristic::Unknown) resolved.transfer = source.transfer;
    if (resolved.primaries == VideoColorPrimaries::Unknown) resolved.primaries = source.primaries;
    if (resolved.primaries == VideoColorPrimaries::Unknown && is_pq_or_hlg(resolved.transfer)) {
        resolved.primaries = VideoColorPrimaries::Bt2020;
    }
    if (kind == VideoOutputPixelFormat::RGBA16Half && mode == Rgba16TransferMode::ForceLinear) {
        resolved.transfer = VideoTransferCharacteristic::Linear;
    }
    if (resolved.transfer == VideoTransferCharacteristic::Unknown) resolved.transfer = VideoTransferCharacteristic::Srgb;
    if (resolved.primaries == VideoColorPrimaries::Unknown) {
        resolved.primaries = is_pq_or_hlg(resolved.transfer) ? VideoColorPrimaries::Bt2020 : VideoColorPrimaries::Bt709;
    }
    return resolved;
}

VideoColorMetadata picture_color_metadata(const platform::av::Picture& picture) {
    VideoColorMetadata colour;
    if (picture.colour.transfer_function) {
        colour.transfer = parse_transfer_characteristic(*picture.colour.transfer_function);
    }
    if (picture.colour.color_primaries) {
        colour.primaries = parse_color_primaries(*picture.colour.color_primaries);
    }
    if (colour.primaries == VideoColorPrimaries::Unknown && is_pq_or_hlg(colour.transfer)) {
        colour.primaries = VideoColorPrimaries::Bt2020;
    }
    return colour;
}

std::optional<VideoFrame> video_frame_from_picture(platform::av::Picture picture, VideoColorMetadata source,
                                                   double timestamp, VideoOutputFormat& format) {
    using platform::av::PictureFormat;
    const VideoOutputPixelFormat kind = picture.is_biplanar()                          ? VideoOutputPixelFormat::YUV420_10BIT
                                        : picture.format == PictureFormat::Rgba16Half ? VideoOutputPixelFormat::RGBA16Half
                                                                                       : VideoOutputPixelFormat::BGRA8;
    const VideoColorMetadata resolved =
        resolve_video_color_metadata(picture_color_metadata(picture), source, kind, format.rgba16_transfer_mode());
    format.set_active_pixel_format(kind);
    const std::uintptr_t identity = picture.identity();
    auto frame = VideoFrame::from_picture(std::move(picture), timestamp);
    if (!frame) return std::nullopt;
    frame->set_color_metadata(resolved.primaries, resolved.transfer);
    frame->set_source_metadata(timestamp, identity);
    return frame;
}

}  // namespace metal_engine::video
