#include "platform/av/frame_convert.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/av/stream_info.hpp"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform::av::detail {

namespace {

// Pictures this large are converted in slices on a few threads: one thread
// needs about 12 ms for an HD picture with exact rounding, too close to a
// 60 fps frame. Smaller pictures stay on the decoding thread.
constexpr int kThreadedPixels = 1280 * 720;
constexpr unsigned kMaxThreads = 4;

// The JPEG layouts are the plain ones at full range; swscale wants the plain
// layout with the range said separately.
AVPixelFormat plain_layout(AVPixelFormat format, bool& full_range) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P: full_range = true; return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: full_range = true; return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: full_range = true; return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: full_range = true; return AV_PIX_FMT_YUV440P;
        default: return format;
    }
}

// Rows start on this boundary, as FFmpeg's own frame buffers do, so the
// scaler's vector code reads and writes whole aligned blocks.
constexpr int kRowAlignment = 64;

int align_up(int value, int alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

AVBufferRef* FrameConverter::allocate_buffer(void* converter, std::size_t bytes) {
    AVBufferRef* buffer = av_buffer_alloc(bytes);
    if (buffer != nullptr) {
        ++static_cast<FrameConverter*>(converter)->buffers_allocated_;
    }
    return buffer;
}

// A decoded 1080p RGBA picture is 8 MB: a fresh buffer for each one costs
// mapping and faulting in new pages per picture, and the heap grows in
// steps as pictures are freed out of order on the render thread. The pool
// keeps the buffers of pictures the uploader is done with for the next ones.
std::shared_ptr<AVFrame> FrameConverter::take_output(const OutputShape& shape) {
    if (!pool_ || pool_shape_ != shape) {
        pool_.reset();
        int linesizes[4] = {};
        if (av_image_fill_linesizes(linesizes, shape.format, shape.width) < 0) {
            return nullptr;
        }
        std::ptrdiff_t strides[4] = {};
        for (int plane = 0; plane < 4; ++plane) {
            pool_strides_[plane] = align_up(linesizes[plane], kRowAlignment);
            strides[plane] = pool_strides_[plane];
        }
        std::size_t plane_bytes[4] = {};
        if (av_image_fill_plane_sizes(plane_bytes, shape.format, shape.height, strides) < 0) {
            return nullptr;
        }
        // The same slack past the last row as FFmpeg's frame buffers: some
        // vector code reads a little beyond the end of a plane.
        std::size_t total = kRowAlignment;
        for (std::size_t bytes : plane_bytes) total += bytes;
        pool_.reset(av_buffer_pool_init2(total, this, &FrameConverter::allocate_buffer, nullptr));
        if (!pool_) {
            return nullptr;
        }
        pool_shape_ = shape;
    }
    std::shared_ptr<AVFrame> frame(av_frame_alloc(), ffmpeg::FrameFreer{});
    if (!frame) {
        return nullptr;
    }
    frame->buf[0] = av_buffer_pool_get(pool_.get());
    if (frame->buf[0] == nullptr) {
        return nullptr;
    }
    frame->format = shape.format;
    frame->width = shape.width;
    frame->height = shape.height;
    for (int plane = 0; plane < 4; ++plane) frame->linesize[plane] = pool_strides_[plane];
    if (av_image_fill_pointers(frame->data, shape.format, shape.height, frame->buf[0]->data, frame->linesize) < 0) {
        return nullptr;
    }
    return frame;
}

AVColorSpace yuv_matrix_of(const AVFrame& frame) {
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return frame.colorspace;
        default: return frame.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    }
}

bool FrameConverter::prepare(const Setup& setup, AVPixelFormat target) {
    if (scaler_ && setup == setup_) {
        return true;
    }
    scaler_.reset(sws_alloc_context());
    setup_ = Setup{};
    if (!scaler_) {
        return false;
    }
    // Exact rounding, chroma interpolated to every output pixel and the same
    // result on every processor: the fast paths round the matrix to a few
    // bits and a 100 % yellow gains blue.
    const std::int64_t flags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT;
    const unsigned threads = static_cast<std::int64_t>(setup.width) * setup.height >= kThreadedPixels
                                 ? std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads)
                                 : 1u;
    const bool options_set = av_opt_set_int(scaler_.get(), "srcw", setup.width, 0) >= 0 &&
                             av_opt_set_int(scaler_.get(), "srch", setup.height, 0) >= 0 &&
                             av_opt_set_int(scaler_.get(), "src_format", setup.format, 0) >= 0 &&
                             av_opt_set_int(scaler_.get(), "dstw", setup.width, 0) >= 0 &&
                             av_opt_set_int(scaler_.get(), "dsth", setup.height, 0) >= 0 &&
                             av_opt_set_int(scaler_.get(), "dst_format", target, 0) >= 0 &&
                             av_opt_set_int(scaler_.get(), "sws_flags", flags, 0) >= 0 &&
                             av_opt_set_int(scaler_.get(), "threads", threads, 0) >= 0;
    if (!options_set || sws_init_context(scaler_.get(), nullptr, nullptr) < 0) {
        scaler_.reset();
        return false;
    }
    const int* coefficients = sws_getCoefficients(setup.matrix);
    // RGB targets are full range; Y'CbCr targets keep video range.
    const int target_range = target == AV_PIX_FMT_BGRA || target == AV_PIX_FMT_RGBA ? 1 : 0;
    sws_setColorspaceDetails(scaler_.get(), coefficients, setup.full_range ? 1 : 0, coefficients, target_range, 0, 1 << 16,
                             1 << 16);
    setup_ = setup;
    return true;
}

std::optional<Picture> FrameConverter::convert(const AVFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0) {
        return std::nullopt;
    }
    const AVPixelFormat target = output_ == PictureFormat::P010   ? AV_PIX_FMT_P010LE
                                 : output_ == PictureFormat::Nv12  ? AV_PIX_FMT_NV12
                                 : output_ == PictureFormat::Rgba8 ? AV_PIX_FMT_RGBA
                                                                   : AV_PIX_FMT_BGRA;
    bool full_range = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat layout = plain_layout(static_cast<AVPixelFormat>(frame.format), full_range);
    if (!prepare(Setup{frame.width, frame.height, layout, yuv_matrix_of(frame), full_range}, target)) {
        return std::nullopt;
    }
    auto converted = take_output(OutputShape{target, frame.width, frame.height});
    if (!converted) {
        return std::nullopt;
    }
    // The scaler reads the layout it was set up with, not the frame's own tag.
    if (sws_scale_frame(scaler_.get(), converted.get(), &frame) < 0) {
        return std::nullopt;
    }

    Picture picture;
    picture.format = output_ == PictureFormat::Rgba16Half ? PictureFormat::Bgra8 : output_;
    picture.width = static_cast<std::uint32_t>(frame.width);
    picture.height = static_cast<std::uint32_t>(frame.height);
    picture.planes[0] = PicturePlane{converted->data[0], converted->linesize[0], picture.width, picture.height};
    if (picture.is_biplanar()) {
        picture.planes[1] = PicturePlane{converted->data[1], converted->linesize[1], (picture.width + 1) / 2,
                                         (picture.height + 1) / 2};
    }
    picture.colour = colour_of(frame.color_primaries, frame.color_trc, frame.color_range);
    picture.colour.full_range = picture.is_biplanar() ? false : full_range;
    picture.storage = std::move(converted);
    return picture;
}

}  // namespace platform::av::detail
