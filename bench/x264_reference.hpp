#pragma once
// The reference a preview stream is set beside: the pictures a stream
// carried, decoded back to BGRA, then encoded again the way `ffmpeg -f
// rawvideo -pix_fmt bgra -i - -c:v libx264 -preset ultrafast -tune
// zerolatency` encodes raw frames (swscale to 4:2:0, libx264 with its own
// rate control, key-frame interval and threads), in this process so neither
// a process start nor a file read is counted.
#include <cstdint>
#include <string>
#include <vector>

namespace bench_support {

struct BgraPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Every picture in one H.264 stream (Annex B access units in order, the
// first a key frame); empty with `error` set when the stream does not decode.
std::vector<BgraPicture> decode_h264_pictures(const std::vector<const std::vector<std::uint8_t>*>& access_units,
                                              std::string& error);

struct X264Run {
    double cpu_seconds = 0.0;  // every thread of this process, conversion and encoding
    std::size_t frames = 0;
    std::size_t keyframes = 0;
    std::size_t bytes = 0;
};

// Converts and encodes `pictures` once as one stream at `fps`.
X264Run x264_encode(const std::vector<BgraPicture>& pictures, std::uint32_t fps, std::string& error);

}  // namespace bench_support
