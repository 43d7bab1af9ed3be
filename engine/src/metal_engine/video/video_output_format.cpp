#include "metal_engine/video/video_output_format.hpp"

#include <atomic>
#include <map>
#include <mutex>

#include "common/env.hpp"
#include "common/text.hpp"
#include "metal_engine/video/codec_classification.hpp"

namespace metal_engine::video {

namespace {

std::atomic<std::uint8_t> ACTIVE_VIDEO_OUTPUT_FORMAT{kNoActiveVideoOutputFormat};

struct ColorStore {
    std::mutex mutex;
    std::map<std::uintptr_t, VideoColorMetadata> entries;
};

ColorStore& video_output_color_metadata_store() {
    static ColorStore store;
    return store;
}

bool is_pq_or_hlg(VideoTransferCharacteristic transfer) {
    return transfer == VideoTransferCharacteristic::Pq || transfer == VideoTransferCharacteristic::Hlg;
}

}  // namespace

bool hdr_video_render_enabled() {
    static const bool enabled = env_flag_enabled("OV_ENABLE_HDR_VIDEO_RENDER", false);
    return enabled;
}

bool hdr_video_prefer_yuv_enabled() {
    static const bool enabled = env_flag_enabled("OV_HDR_VIDEO_PREFER_YUV", true);
    return enabled;
}

bool prores_native_yuv_enabled() {
    static const bool enabled = env_flag_enabled("OV_VIDEO_PRORES_NATIVE_YUV", false);
    return enabled;
}

VideoOutputPixelFormat preferred_video_output_pixel_format() {
    if (!hdr_video_render_enabled()) return VideoOutputPixelFormat::BGRA8;
    return hdr_video_prefer_yuv_enabled() ? VideoOutputPixelFormat::YUV420_10BIT : VideoOutputPixelFormat::RGBA16Half;
}

VideoOutputPixelFormat active_video_output_pixel_format() {
    if (auto stored = from_u8(ACTIVE_VIDEO_OUTPUT_FORMAT.load(std::memory_order_relaxed))) return *stored;
    const VideoOutputPixelFormat preferred = preferred_video_output_pixel_format();
    set_active_video_output_pixel_format(preferred);
    return preferred;
}

void set_active_video_output_pixel_format(VideoOutputPixelFormat format) {
    ACTIVE_VIDEO_OUTPUT_FORMAT.store(as_u8(format), std::memory_order_relaxed);
}

void reset_active_video_output_pixel_format_for_tests() {
    ACTIVE_VIDEO_OUTPUT_FORMAT.store(kNoActiveVideoOutputFormat, std::memory_order_relaxed);
}

void set_video_output_color_metadata(std::uintptr_t output, VideoColorPrimaries primaries,
                                     VideoTransferCharacteristic transfer) {
    if (output == 0) return;
    ColorStore& store = video_output_color_metadata_store();
    std::lock_guard lock(store.mutex);
    store.entries[output] = VideoColorMetadata{primaries, transfer};
}

void clear_video_output_color_metadata(std::uintptr_t output) {
    if (output == 0) return;
    ColorStore& store = video_output_color_metadata_store();
    std::lock_guard lock(store.mutex);
    store.entries.erase(output);
}

VideoColorMetadata video_output_color_metadata(std::uintptr_t output) {
    if (output == 0) return VideoColorMetadata::unknown();
    ColorStore& store = video_output_color_metadata_store();
    std::lock_guard lock(store.mutex);
    auto found = store.entries.find(output);
    return found == store.entries.end() ? VideoColorMetadata::unknown() : found->second;
}

Rgba16TransferMode rgba16_transfer_mode_from_environment() {
    if (auto forced = env_flag_override("OV_HDR_VIDEO_RGBA16_FORCE_LINEAR_TRANSFER")) {
        return *forced ? Rgba16TransferMode::ForceLinear : Rgba16TransferMode::Metadata;
    }
    if (env_flag_enabled("OV_HDR_VIDEO_RGBA16_ASSUME_LINEAR", false)) return Rgba16TransferMode::ForceLinear;
    auto mode = common::env_value("OV_HDR_VIDEO_RGBA16_TRANSFER_MODE");
    if (!mode) return Rgba16TransferMode::Auto;
    const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*mode));
    if (word == "metadata" || word == "source" || word == "track") return Rgba16TransferMode::Metadata;
    if (word == "linear") return Rgba16TransferMode::ForceLinear;
    return Rgba16TransferMode::Auto;
}

Rgba16TransferMode rgba16_transfer_mode() {
    static const Rgba16TransferMode mode = rgba16_transfer_mode_from_environment();
    return mode;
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
                                                   double timestamp) {
    using platform::av::PictureFormat;
    const VideoOutputPixelFormat kind = picture.is_biplanar()                          ? VideoOutputPixelFormat::YUV420_10BIT
                                        : picture.format == PictureFormat::Rgba16Half ? VideoOutputPixelFormat::RGBA16Half
                                                                                       : VideoOutputPixelFormat::BGRA8;
    const VideoColorMetadata resolved =
        resolve_video_color_metadata(picture_color_metadata(picture), source, kind, rgba16_transfer_mode());
    set_active_video_output_pixel_format(kind);
    const std::uintptr_t identity = picture.identity();
    auto frame = VideoFrame::from_picture(std::move(picture), timestamp);
    if (!frame) return std::nullopt;
    frame->set_color_metadata(resolved.primaries, resolved.transfer);
    frame->set_source_metadata(timestamp, identity);
    return frame;
}

}  // namespace metal_engine::video
