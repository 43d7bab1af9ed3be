#include "platform/av/frame_convert.hpp"

#include <memory>

#include "platform/av/pixel_convert.hpp"
#include "platform/av/stream_info.hpp"
#include "platform/av/yuv_constants.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include <libyuv/convert_argb.h>

namespace platform::av::detail {

namespace {

YuvMatrix matrix_of(const AVFrame& frame) {
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709: return YuvMatrix::Bt709;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return YuvMatrix::Bt2020;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return YuvMatrix::Bt601;
        default: return default_yuv_matrix(static_cast<std::uint32_t>(frame.height));
    }
}

int sws_colorspace_of(YuvMatrix matrix) {
    switch (matrix) {
        case YuvMatrix::Bt709: return SWS_CS_ITU709;
        case YuvMatrix::Bt2020: return SWS_CS_BT2020;
        case YuvMatrix::Bt601: break;
    }
    return SWS_CS_ITU601;
}

std::shared_ptr<AVFrame> allocate_output(AVPixelFormat format, int width, int height) {
    std::shared_ptr<AVFrame> frame(av_frame_alloc(), [](AVFrame* owned) { av_frame_free(&owned); });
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

// libyuv's fast paths for the layouts our clips decode to; false when the
// frame's layout has none and swscale must do it.
bool convert_with_libyuv(const AVFrame& source, AVFrame& bgra, YuvMatrix matrix) {
    const bool full_range = source.color_range == AVCOL_RANGE_JPEG || source.format == AV_PIX_FMT_YUVJ420P;
    const libyuv::YuvConstants* constants = yuv_constants(matrix, full_range);
    const int width = source.width;
    const int height = source.height;
    switch (source.format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            return libyuv::I420ToARGBMatrix(source.data[0], source.linesize[0], source.data[1], source.linesize[1],
                                            source.data[2], source.linesize[2], bgra.data[0], bgra.linesize[0], constants,
                                            width, height) == 0;
        case AV_PIX_FMT_YUV422P:
            return libyuv::I422ToARGBMatrix(source.data[0], source.linesize[0], source.data[1], source.linesize[1],
                                            source.data[2], source.linesize[2], bgra.data[0], bgra.linesize[0], constants,
                                            width, height) == 0;
        case AV_PIX_FMT_YUV420P10LE:
            return libyuv::I010ToARGBMatrix(reinterpret_cast<const std::uint16_t*>(source.data[0]), source.linesize[0] / 2,
                                            reinterpret_cast<const std::uint16_t*>(source.data[1]), source.linesize[1] / 2,
                                            reinterpret_cast<const std::uint16_t*>(source.data[2]), source.linesize[2] / 2,
                                            bgra.data[0], bgra.linesize[0], constants, width, height) == 0;
        case AV_PIX_FMT_YUV422P10LE:
            return libyuv::I210ToARGBMatrix(reinterpret_cast<const std::uint16_t*>(source.data[0]), source.linesize[0] / 2,
                                            reinterpret_cast<const std::uint16_t*>(source.data[1]), source.linesize[1] / 2,
                                            reinterpret_cast<const std::uint16_t*>(source.data[2]), source.linesize[2] / 2,
                                            bgra.data[0], bgra.linesize[0], constants, width, height) == 0;
        case AV_PIX_FMT_NV12:
            return libyuv::NV12ToARGBMatrix(source.data[0], source.linesize[0], source.data[1], source.linesize[1],
                                            bgra.data[0], bgra.linesize[0], constants, width, height) == 0;
        default:
            return false;
    }
}

}  // namespace

FrameConverter::~FrameConverter() { sws_freeContext(scaler_); }

std::optional<Picture> FrameConverter::convert(const AVFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0) {
        return std::nullopt;
    }
    const AVPixelFormat target = output_ == PictureFormat::P010 ? AV_PIX_FMT_P010LE
                                 : output_ == PictureFormat::Nv12 ? AV_PIX_FMT_NV12
                                                                  : AV_PIX_FMT_BGRA;
    auto converted = allocate_output(target, frame.width, frame.height);
    if (!converted) {
        return std::nullopt;
    }
    const YuvMatrix matrix = matrix_of(frame);
    bool done = target == AV_PIX_FMT_BGRA && convert_with_libyuv(frame, *converted, matrix);
    if (!done) {
        scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                       frame.width, frame.height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) {
            return std::nullopt;
        }
        const int source_range = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const int* coefficients = sws_getCoefficients(sws_colorspace_of(matrix));
        // RGB targets are full range; Y'CbCr targets keep video range.
        const int target_range = target == AV_PIX_FMT_BGRA ? 1 : 0;
        sws_setColorspaceDetails(scaler_, coefficients, source_range, coefficients, target_range, 0, 1 << 16, 1 << 16);
        sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, converted->data, converted->linesize);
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
    picture.colour.full_range = picture.is_biplanar() ? false : picture.colour.full_range;
    picture.storage = std::move(converted);
    return picture;
}

}  // namespace platform::av::detail
