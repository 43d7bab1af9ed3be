#pragma once
// Internal to platform/av: a decoded FFmpeg frame to a Picture in the layout
// the caller asked for, converted with the clip's own matrix, range and bit
// depth.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/picture.hpp"

namespace platform::av::detail {

// The Y'CbCr matrix of a frame as an FFmpeg colour-space number: the one the
// stream names, else BT.709 for pictures of 720 lines and more and BT.601
// (SMPTE 170M) for smaller ones.
AVColorSpace yuv_matrix_of(const AVFrame& frame);

struct BufferPoolCloser {
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
// Uninitialising only marks the pool: it is freed once the last buffer taken
// from it comes back, so pictures may outlive their converter.
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolCloser>;

class FrameConverter {
public:
    explicit FrameConverter(PictureFormat output) : output_(output) {}
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Nothing when the frame cannot be converted (unsupported layout, no memory).
    std::optional<Picture> convert(const AVFrame& frame);

    // Picture buffers made so far. Converted pictures take their memory from
    // a pool and give it back when their last copy is dropped, so this stops
    // growing once as many pictures are in use as will ever be at one time.
    std::size_t buffers_allocated() const { return buffers_allocated_; }

private:
    // The layout output buffers are made for; another one starts a new pool.
    struct OutputShape {
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int width = 0;
        int height = 0;
        bool operator==(const OutputShape&) const = default;
    };
    std::shared_ptr<AVFrame> take_output(const OutputShape& shape);
    static AVBufferRef* allocate_buffer(void* converter, std::size_t bytes);

    // What the scaler was set up for; a frame that differs sets up a new one.
    struct Setup {
        int width = 0;
        int height = 0;
        int format = -1;
        AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
        bool full_range = false;
        bool operator==(const Setup&) const = default;
    };
    bool prepare(const Setup& setup, AVPixelFormat target);

    PictureFormat output_;
    Setup setup_;
    ffmpeg::ScaleContextPtr scaler_;
    OutputShape pool_shape_;
    std::array<int, 4> pool_strides_{};
    BufferPoolPtr pool_;
    std::size_t buffers_allocated_ = 0;
};

}  // namespace platform::av::detail
