#include "platform/av/planar_picture.hpp"

#include <memory>

#include "platform/av/frame_convert.hpp"
#include "platform/av/stream_info.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace platform::av::detail {

namespace {

// Layouts whose planes the GPU takes as they are: little-endian 10-bit codes
// sit in the low bits of two bytes, which an R16 texture reads as is.
std::optional<int> planar_bit_depth(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUV444P: return 8;
        case AV_PIX_FMT_YUV420P10LE:
        case AV_PIX_FMT_YUV422P10LE:
        case AV_PIX_FMT_YUV444P10LE: return 10;
        default: return std::nullopt;
    }
}

// The luma weights of the matrices the CPU conversion would use; the rarer
// ones stay on that path.
std::optional<YuvCoding> coding_of(AVColorSpace matrix, int bit_depth) {
    switch (matrix) {
        case AVCOL_SPC_BT709: return YuvCoding{0.2126f, 0.0722f, bit_depth};
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return YuvCoding{0.299f, 0.114f, bit_depth};
        case AVCOL_SPC_BT2020_NCL: return YuvCoding{0.2627f, 0.0593f, bit_depth};
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<Picture> planar_yuv_picture(const AVFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.color_range == AVCOL_RANGE_JPEG) {
        return std::nullopt;
    }
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const auto bit_depth = planar_bit_depth(format);
    if (!bit_depth) {
        return std::nullopt;
    }
    const auto coding = coding_of(yuv_matrix_of(frame), *bit_depth);
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
    if (!coding || layout == nullptr) {
        return std::nullopt;
    }
    // The CPU conversion scales an odd number of rows from half as many
    // chroma rows with its own rounding of the ratio; the GPU keeps to even
    // heights, where both place chroma row j on luma row 2j + 1.
    if (layout->log2_chroma_h > 0 && frame.height % 2 != 0) {
        return std::nullopt;
    }
    for (int plane = 0; plane < 3; ++plane) {
        if (frame.data[plane] == nullptr || frame.linesize[plane] <= 0) {
            return std::nullopt;
        }
    }
    // A new reference to the decoder's buffers, which return to its pool
    // when the last copy of the picture is gone.
    std::shared_ptr<AVFrame> reference(av_frame_clone(&frame), ffmpeg::FrameFreer{});
    if (!reference) {
        return std::nullopt;
    }

    Picture picture;
    picture.format = PictureFormat::PlanarYuv;
    picture.width = static_cast<std::uint32_t>(frame.width);
    picture.height = static_cast<std::uint32_t>(frame.height);
    const auto chroma_width = static_cast<std::uint32_t>(AV_CEIL_RSHIFT(frame.width, layout->log2_chroma_w));
    const auto chroma_height = static_cast<std::uint32_t>(AV_CEIL_RSHIFT(frame.height, layout->log2_chroma_h));
    picture.planes[0] = PicturePlane{reference->data[0], reference->linesize[0], picture.width, picture.height};
    picture.planes[1] = PicturePlane{reference->data[1], reference->linesize[1], chroma_width, chroma_height};
    picture.planes[2] = PicturePlane{reference->data[2], reference->linesize[2], chroma_width, chroma_height};
    picture.yuv = *coding;
    // The colour the converted BGRA picture would carry.
    picture.colour = colour_of(frame.color_primaries, frame.color_trc, frame.color_range);
    picture.colour.full_range = false;
    picture.storage = std::move(reference);
    return picture;
}

}  // namespace platform::av::detail
