#pragma once
// Internal to platform/av: a decoded FFmpeg frame to a Picture in the layout
// the caller asked for.
#include <optional>

#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/picture.hpp"

struct SwsContext;

namespace platform::av::detail {

class FrameConverter {
public:
    explicit FrameConverter(PictureFormat output) : output_(output) {}
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Nothing when the frame cannot be converted (unsupported layout, no memory).
    std::optional<Picture> convert(const AVFrame& frame);

private:
    PictureFormat output_;
    ::SwsContext* scaler_ = nullptr;
};

}  // namespace platform::av::detail
