#pragma once
// Internal to platform/av: the libyuv conversion table for a matrix and range.
#include "platform/av/pixel_convert.hpp"

namespace libyuv {
struct YuvConstants;
}

namespace platform::av::detail {

const libyuv::YuvConstants* yuv_constants(YuvMatrix matrix, bool full_range);

}  // namespace platform::av::detail
