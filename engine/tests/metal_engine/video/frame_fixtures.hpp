#pragma once
// Frames over tiny CPU pictures for the queue and command tests.
#include <memory>
#include <vector>

#include "metal_engine/video/video_frame.hpp"

namespace frame_fixtures {

inline metal_engine::video::VideoFrame frame_at(double timestamp,
                                               platform::av::PictureFormat format = platform::av::PictureFormat::Bgra8) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(16, 0);
    platform::av::Picture picture;
    picture.format = format;
    picture.width = 2;
    picture.height = 2;
    picture.planes[0] = {pixels->data(), 8, 2, 2};
    if (picture.is_biplanar()) picture.planes[1] = {pixels->data() + 8, 4, 1, 1};
    picture.storage = pixels;
    return std::move(*metal_engine::video::VideoFrame::from_picture(std::move(picture), timestamp));
}

}  // namespace frame_fixtures
