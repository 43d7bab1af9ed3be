#pragma once
// Internal to platform/av: a decoded FFmpeg frame to a Picture in the layout
// the caller asked for, converted with the clip's own matrix, range and bit
// depth.
#include <optional>

#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/picture.hpp"

namespace platform::av::detail {

// The Y'CbCr matrix of a frame as an FFmpeg colour-space number: the one the
// stream names, else BT.709 for pictures of 720 lines and more and BT.601
// (SMPTE 170M) for smaller ones.
AVColorSpace yuv_matrix_of(const AVFrame& frame);

class FrameConverter {
public:
    explicit FrameConverter(PictureFormat output) : output_(output) {}
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Nothing when the frame cannot be converted (unsupported layout, no memory).
    std::optional<Picture> convert(const AVFrame& frame);

private:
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
};

}  // namespace platform::av::detail
