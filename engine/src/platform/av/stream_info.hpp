#pragma once
// Internal to platform/av: what the probe and the readers read off a stream.
#include <cstdint>

#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/picture.hpp"

namespace platform::av::detail {

std::uint32_t codec_fourcc_of(const AVCodecParameters& parameters);
PictureColour colour_of(AVColorPrimaries primaries, AVColorTransferCharacteristic transfer, AVColorRange range);
// Index of the first stream of the type, or -1.
int first_stream_of(const AVFormatContext& context, AVMediaType type);

}  // namespace platform::av::detail
