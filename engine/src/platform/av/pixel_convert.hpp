#pragma once
// Conversions between the picture layouts the decoders produce. One place
// for the Y'CbCr matrices: BT.709 for HD and larger pictures (720 lines and
// up) and for streams that say so, BT.601 for smaller ones.
#include <cstdint>

#include "platform/av/picture.hpp"

namespace platform::av {

enum class YuvMatrix : std::uint8_t { Bt601, Bt709, Bt2020 };

// The matrix for a picture whose stream names none.
YuvMatrix default_yuv_matrix(std::uint32_t height);

// NV12 (luma plane, interleaved Cb then Cr) to BGRA in memory order.
// `bgra` must hold height rows of `bgra_stride` bytes.
void nv12_to_bgra(const PicturePlane& luma, const PicturePlane& chroma, YuvMatrix matrix, bool full_range,
                  std::uint8_t* bgra, int bgra_stride, std::uint32_t width, std::uint32_t height);

// A BGRA picture with its own memory, made from an NV12 one.
Picture nv12_picture_to_bgra(const Picture& nv12, YuvMatrix matrix);

}  // namespace platform::av
