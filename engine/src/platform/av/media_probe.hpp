#pragma once
// What a clip holds, read from the file's headers: the first video stream's
// size, rates, codec and colour, and whether there is sound.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "platform/av/picture.hpp"

namespace platform::av {

struct MediaProbe {
    bool has_video = false;
    bool has_audio = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The stream's average rate; 0 when the container does not give one.
    double nominal_fps = 0.0;
    // One over the stream's base rate (the shortest frame duration); 0 when unknown.
    double min_frame_duration_secs = 0.0;
    // NaN when neither the container nor the stream knows it.
    double duration_secs = 0.0;
    // Four-character code of the video codec (most significant byte first),
    // e.g. 'avc1', 'hvc1', 'apcn'; 0 when there is no video or no code.
    std::uint32_t codec_fourcc = 0;
    PictureColour colour;
    std::uint32_t audio_sample_rate = 0;
    std::uint32_t audio_channels = 0;
};

common::Result<MediaProbe> probe_media(const std::filesystem::path& path);

constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}

}  // namespace platform::av
