#pragma once
// Two NV12 planes (full-size luma, half-size interleaved Cb/Cr) to one BGRA
// picture with the standard conversion: video-range luma and chroma both
// expanded, Cb first in the chroma plane, BT.709 for pictures of 720 lines
// and more and BT.601 below. Runs on the CPU; the GPU path belongs to the
// renderer's shaders.
#include "platform/av/picture.hpp"
#include "platform/av/pixel_convert.hpp"

namespace metal_engine::video {

class Nv12ToRgbConverter {
public:
    // `output` must be a BGRA picture of the luma plane's size.
    static void convert(const platform::av::PicturePlane& luma, const platform::av::PicturePlane& chroma,
                        platform::av::PicturePlane& output, bool full_range = false);
    // A new BGRA picture from an NV12 one.
    static platform::av::Picture convert(const platform::av::Picture& nv12);
};

}  // namespace metal_engine::video
