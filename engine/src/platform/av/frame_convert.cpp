#include "platform/av/frame_convert.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/av/stream_info.hpp"

extern "C" {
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

std::shared_ptr<AVFrame> allocate_output(AVPixelFormat format, int width, int height) {
    std::shared_ptr<AVFrame> frame(av_frame_alloc(), ffmpeg::FrameFreer{});
    if (!frame) {
        return nullptr;
    }
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    return frame;
}

}  // namespace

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
    const int target_range = target == AV_PIX_FMT_BGRA ? 1 : 0;
    sws_setColorspaceDetails(scaler_.get(), coefficients, setup.full_range ? 1 : 0, coefficients, target_range, 0, 1 << 16,
                             1 << 16);
    setup_ = setup;
    return true;
}

std::optional<Picture> FrameConverter::convert(const AVFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0) {
        return std::nullopt;
    }
    const AVPixelFormat target = output_ == PictureFormat::P010 ? AV_PIX_FMT_P010LE
                                 : output_ == PictureFormat::Nv12 ? AV_PIX_FMT_NV12
                                                                  : AV_PIX_FMT_BGRA;
    bool full_range = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat layout = plain_layout(static_cast<AVPixelFormat>(frame.format), full_range);
    if (!prepare(Setup{frame.width, frame.height, layout, yuv_matrix_of(frame), full_range}, target)) {
        return std::nullopt;
    }
    auto converted = allocate_output(target, frame.width, frame.height);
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
