#pragma once
// One pixel of a decoded 8-bit colour picture as red, green and blue, in
// whichever byte order the decoder was asked for; any other layout gives
// (-1, -1, -1), which matches no colour a test looks for.
#include <cstdint>

#include "platform/av/picture.hpp"
#include "platform/av/test_clips.hpp"

namespace test_clips {

inline Rgb rgb_at(const platform::av::Picture& picture, std::uint32_t x, std::uint32_t y) {
    const platform::av::PicturePlane& plane = picture.planes[0];
    const std::uint8_t* pixel = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride_bytes + x * 4;
    switch (picture.format) {
        case platform::av::PictureFormat::Rgba8: return {pixel[0], pixel[1], pixel[2]};
        case platform::av::PictureFormat::Bgra8: return {pixel[2], pixel[1], pixel[0]};
        default: return {-1, -1, -1};
    }
}

}  // namespace test_clips
