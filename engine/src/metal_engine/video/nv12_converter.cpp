#include "metal_engine/video/nv12_converter.hpp"

namespace metal_engine::video {

void Nv12ToRgbConverter::convert(const platform::av::PicturePlane& luma, const platform::av::PicturePlane& chroma,
                                 platform::av::PicturePlane& output, bool full_range) {
    platform::av::nv12_to_bgra(luma, chroma, platform::av::default_yuv_matrix(output.height), full_range,
                               const_cast<std::uint8_t*>(output.data), output.stride_bytes, output.width, output.height);
}

platform::av::Picture Nv12ToRgbConverter::convert(const platform::av::Picture& nv12) {
    return platform::av::nv12_picture_to_bgra(nv12, platform::av::default_yuv_matrix(nv12.height));
}

}  // namespace metal_engine::video
