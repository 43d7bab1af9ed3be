#pragma once
// Decoded clips as the render pass sees them. Decoders hand over pictures in
// CPU memory (GL contexts belong to the render thread); this adapter takes
// each new one from the clip's decoder on the render thread and uploads it:
// BGRA8 or RGBA8 into one texture, NV12 into R8 + RG8 planes, P010 into R16 + RG16
// planes with the 10-bit codes left in the high bits, where the layer
// shader's 10-bit conversion expects them; the decoder's own Y'CbCr planes
// are converted into a BGRA8 texture on the GPU.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "metal_engine/metal_device.hpp"
#include "metal_engine/planar_yuv_converter.hpp"
#include "metal_engine/render_video.hpp"

namespace metal_engine::video {
class VideoDecoderBackend;
class VideoFrame;
}  // namespace metal_engine::video

namespace metal_engine {

// Uploads frames into texture sets of one size and format, reusing a set once
// nothing else holds it. The render pass keeps the shown and the previous
// frame (for frame blending), so a set still held is never overwritten.
class PictureUploader {
public:
    explicit PictureUploader(std::shared_ptr<MetalDevice> device);

    // The uploaded frame with the decoder's timing and colour; fails for a
    // layout the GPU layer cannot take or when a texture cannot be made.
    common::Result<RenderVideoFrame> upload(const video::VideoFrame& frame);

    std::size_t texture_set_count() const { return sets_.size(); }

private:
    struct TextureSet {
        platform::gpu::TexturePtr first;   // the picture, or its luma plane
        platform::gpu::TexturePtr second;  // the chroma plane of a bi-planar picture
        bool in_use_elsewhere() const;
    };
    common::Result<TextureSet> take_set(const video::VideoFrame& frame);

    std::shared_ptr<MetalDevice> device_;
    std::vector<TextureSet> sets_;
    // Made with the first planar picture: most clips never need it.
    std::optional<PlanarYuvConverter> yuv_converter_;
};

class VideoUploadSource final : public RenderVideoSource {
public:
    VideoUploadSource(std::shared_ptr<video::VideoDecoderBackend> backend, std::shared_ptr<MetalDevice> device);
    ~VideoUploadSource() override;

    bool is_playing() const override;
    double fps() const override;
    std::int8_t direction() const override;
    std::size_t queued_frame_count() const override;
    std::optional<double> newest_queued_frame_timestamp() const override;
    bool cadence_lock_enabled_for_render() const override;
    // Uploads the decoder's next frame; nothing (and no upload) when the
    // decoder has no new one. A frame that cannot be uploaded is logged
    // (throttled) and skipped.
    std::optional<RenderVideoFrame> get_current_frame() override;
    void set_display_fps_hint(double fps) override;
    void set_video_visibility(bool visible) override;
    void play() override;
    float video_opacity() const override;
    double duration() const override;
    std::optional<double> seek_in() const override;
    std::optional<double> seek_out() const override;
    bool is_prores_source() const override;
    bool is_dxv_source() const override;
    double current_time() const override;
    std::optional<ipc::DecoderMetricsInfo> decoder_metrics_snapshot() const override;
    std::optional<compositor::PlaybackMode> playback_mode() const override;

    video::VideoDecoderBackend& backend() { return *backend_; }
    const PictureUploader& uploader() const { return uploader_; }

private:
    std::shared_ptr<video::VideoDecoderBackend> backend_;
    PictureUploader uploader_;
};

}  // namespace metal_engine
