#pragma once
// Internal to platform/av: a decoded FFmpeg frame handed over as its own
// Y'CbCr planes, without a conversion, when the GPU can convert it to the
// same pixels the CPU conversion gives.
#include <optional>

#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/picture.hpp"

namespace platform::av::detail {

// Nothing for a layout the GPU conversion does not take: anything but 8- or
// 10-bit three-plane 4:2:0 (even heights), 4:2:2 or 4:4:4 Y'CbCr at video
// range with one of the common matrices.
// The picture keeps a reference to the frame's buffers; the frame itself may
// be unreferenced afterwards.
std::optional<Picture> planar_yuv_picture(const AVFrame& frame);

}  // namespace platform::av::detail
