#include "metal_engine/video_upload.hpp"

#include <span>
#include <string>

#include "common/logging.hpp"
#include "metal_engine/video/video_decoder_backend.hpp"
#include "metal_engine/video/video_frame.hpp"

namespace metal_engine {
namespace {

using platform::av::PictureFormat;

// The shown frame, the previous one kept for frame blending and the one being
// uploaded; a fourth set is only made while the render pass still holds older
// frames (a clip switch hold), and is then not kept.
constexpr std::size_t kMaxTextureSets = 3;

struct PlaneLayout {
    platform::gpu::PixelFormat first;
    std::optional<platform::gpu::PixelFormat> second;
};

std::optional<PlaneLayout> plane_layout(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bgra8: return PlaneLayout{platform::gpu::PixelFormat::bgra8, std::nullopt};
        // Both 8-bit layouts land in the same RGBA8 storage and sample alike;
        // only the bytes handed to the driver differ.
        case PictureFormat::Rgba8: return PlaneLayout{platform::gpu::PixelFormat::rgba8, std::nullopt};
        case PictureFormat::Rgba16Half: return PlaneLayout{platform::gpu::PixelFormat::rgba16f, std::nullopt};
        case PictureFormat::Nv12: return PlaneLayout{platform::gpu::PixelFormat::r8, platform::gpu::PixelFormat::rg8};
        case PictureFormat::P010: return PlaneLayout{platform::gpu::PixelFormat::r16, platform::gpu::PixelFormat::rg16};
        // Converted into one BGRA8 texture of the picture's size.
        case PictureFormat::PlanarYuv: return PlaneLayout{platform::gpu::PixelFormat::bgra8, std::nullopt};
    }
    return std::nullopt;
}

bool fits(const platform::gpu::TexturePtr& texture, const platform::av::PicturePlane& plane, platform::gpu::PixelFormat format) {
    return texture && texture->width() == plane.width && texture->height() == plane.height &&
           texture->format() == format;
}

// GL reads rows of whole pixels from exactly the bytes the plane spans, so a
// row pitch shorter than a row or not a whole number of pixels is refused.
common::Result<void> upload_plane(platform::gpu::Texture& texture, const platform::av::PicturePlane& plane) {
    const std::size_t pixel_bytes = platform::gpu::bytes_per_pixel(texture.format());
    const std::size_t row_bytes = static_cast<std::size_t>(plane.width) * pixel_bytes;
    if (plane.data == nullptr || plane.width == 0 || plane.height == 0 || plane.stride_bytes <= 0 ||
        static_cast<std::size_t>(plane.stride_bytes) < row_bytes ||
        static_cast<std::size_t>(plane.stride_bytes) % pixel_bytes != 0) {
        std::string message = "Failed to upload video frame: plane of ";
        message.append(std::to_string(plane.width)).append(" pixels has a row pitch of ");
        message.append(std::to_string(plane.stride_bytes)).append(" bytes");
        return common::fail(message);
    }
    const std::size_t stride = static_cast<std::size_t>(plane.stride_bytes);
    const std::size_t span_bytes = stride * (plane.height - 1) + row_bytes;
    texture.upload(std::span(plane.data, span_bytes), stride);
    return {};
}

PrimariesCode primaries_code(video::VideoColorPrimaries primaries) {
    switch (primaries) {
        case video::VideoColorPrimaries::Bt709: return PrimariesCode::Bt709;
        case video::VideoColorPrimaries::DisplayP3: return PrimariesCode::DisplayP3;
        case video::VideoColorPrimaries::Bt2020: return PrimariesCode::Bt2020;
        case video::VideoColorPrimaries::Unknown: break;
    }
    return PrimariesCode::Unknown;
}

TransferCode transfer_code(video::VideoTransferCharacteristic transfer) {
    switch (transfer) {
        case video::VideoTransferCharacteristic::Linear: return TransferCode::Linear;
        case video::VideoTransferCharacteristic::Srgb: return TransferCode::Srgb;
        case video::VideoTransferCharacteristic::Bt709: return TransferCode::Bt709;
        case video::VideoTransferCharacteristic::Pq: return TransferCode::Pq;
        case video::VideoTransferCharacteristic::Hlg: return TransferCode::Hlg;
        case video::VideoTransferCharacteristic::Unknown: break;
    }
    return TransferCode::Unknown;
}

}  // namespace

bool PictureUploader::TextureSet::in_use_elsewhere() const {
    return first.use_count() > 1 || (second && second.use_count() > 1);
}

PictureUploader::PictureUploader(std::shared_ptr<MetalDevice> device) : device_(std::move(device)) {}

common::Result<PictureUploader::TextureSet> PictureUploader::take_set(const video::VideoFrame& frame) {
    const auto& picture = frame.picture();
    const auto layout = plane_layout(picture.format);
    if (!layout) return common::fail("Failed to upload video frame: unknown picture format");
    const auto& planes = picture.planes;
    const auto matches = [&](const TextureSet& set) {
        return fits(set.first, planes[0], layout->first) &&
               (layout->second ? fits(set.second, planes[1], *layout->second) : !set.second);
    };
    // A new size or format starts a new pool; older sets still on screen stay
    // alive with whoever holds them.
    if (!sets_.empty() && !matches(sets_.front())) sets_.clear();
    for (const auto& set : sets_) {
        if (!set.in_use_elsewhere()) return set;
    }
    auto& device = device_->device();
    TextureSet made;
    auto first = platform::gpu::Texture::create(device, planes[0].width, planes[0].height, layout->first);
    if (!first) return common::fail("Failed to upload video frame: " + first.error());
    made.first = std::move(*first);
    if (layout->second) {
        auto second = platform::gpu::Texture::create(device, planes[1].width, planes[1].height, *layout->second);
        if (!second) return common::fail("Failed to upload video frame: " + second.error());
        made.second = std::move(*second);
    }
    if (sets_.size() < kMaxTextureSets) sets_.push_back(made);
    return made;
}

common::Result<RenderVideoFrame> PictureUploader::upload(const video::VideoFrame& frame) {
    auto set = take_set(frame);
    if (!set) return common::fail(set.error());
    const auto& picture = frame.picture();
    const auto& planes = picture.planes;
    if (picture.is_planar_yuv()) {
        if (!yuv_converter_) {
            auto made = PlanarYuvConverter::create();
            if (!made) return common::fail(made.error());
            yuv_converter_.emplace(std::move(*made));
        }
        if (auto done = yuv_converter_->convert(device_->device(), picture, *set->first); !done) {
            return common::fail(done.error());
        }
    } else if (auto done = upload_plane(*set->first, planes[0]); !done) {
        return common::fail(done.error());
    }
    if (set->second) {
        if (auto done = upload_plane(*set->second, planes[1]); !done) return common::fail(done.error());
    }

    RenderVideoFrame out;
    if (set->second) {
        out.luma = std::move(set->first);
        out.chroma = std::move(set->second);
    } else {
        out.texture = std::move(set->first);
    }
    out.timestamp = frame.timestamp();
    out.source_timestamp = frame.source_timestamp();
    if (const auto identity = frame.source_identity()) out.source_identity = static_cast<std::uint64_t>(*identity);
    out.width = frame.width();
    out.height = frame.height();
    out.primaries = primaries_code(frame.color_metadata().primaries);
    out.transfer = transfer_code(frame.color_metadata().transfer);
    out.yuv_full_range = frame.yuv_full_range();
    out.yuv_bit_depth = frame.yuv_bit_depth();
    return out;
}

VideoUploadSource::VideoUploadSource(std::shared_ptr<video::VideoDecoderBackend> backend,
                                     std::shared_ptr<MetalDevice> device)
    : backend_(std::move(backend)), uploader_(std::move(device)) {}

VideoUploadSource::~VideoUploadSource() = default;

bool VideoUploadSource::is_playing() const { return backend_->is_playing(); }
double VideoUploadSource::fps() const { return backend_->fps(); }
std::int8_t VideoUploadSource::direction() const { return backend_->direction(); }
std::size_t VideoUploadSource::queued_frame_count() const { return backend_->queued_frame_count(); }
std::optional<double> VideoUploadSource::newest_queued_frame_timestamp() const {
    return backend_->newest_queued_frame_timestamp();
}
bool VideoUploadSource::cadence_lock_enabled_for_render() const { return backend_->cadence_lock_enabled_for_render(); }
void VideoUploadSource::set_display_fps_hint(double fps) { backend_->set_display_fps_hint(fps); }
void VideoUploadSource::set_video_visibility(bool visible) { backend_->set_video_visibility(visible); }
void VideoUploadSource::play() { backend_->play(); }
float VideoUploadSource::video_opacity() const { return backend_->video_opacity(); }

std::optional<compositor::PlaybackMode> VideoUploadSource::playback_mode() const { return backend_->playback_mode(); }
double VideoUploadSource::duration() const { return backend_->duration(); }
std::optional<double> VideoUploadSource::seek_in() const { return backend_->seek_in(); }
std::optional<double> VideoUploadSource::seek_out() const { return backend_->seek_out(); }
bool VideoUploadSource::is_prores_source() const { return backend_->is_prores_source(); }
bool VideoUploadSource::is_dxv_source() const { return backend_->is_dxv_source(); }
double VideoUploadSource::current_time() const { return backend_->current_time(); }
std::optional<ipc::DecoderMetricsInfo> VideoUploadSource::decoder_metrics_snapshot() const {
    auto snapshot = backend_->decoder_metrics_snapshot();
    if (!snapshot) return std::nullopt;
    return static_cast<const ipc::DecoderMetricsInfo&>(*snapshot);
}

std::optional<RenderVideoFrame> VideoUploadSource::get_current_frame() {
    auto frame = backend_->get_current_frame();
    if (!frame) return std::nullopt;
    auto uploaded = uploader_.upload(*frame);
    if (!uploaded) {
        if (common::should_emit_throttled_log("video_upload_failed", std::chrono::seconds(1))) {
            common::log_warn("[MetalEngine] ⚠ " + uploaded.error());
        }
        return std::nullopt;
    }
    return std::move(*uploaded);
}

}  // namespace metal_engine
