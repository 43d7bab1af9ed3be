#pragma once
// The FFmpeg libraries used plainly, in process: demux a file's first video
// stream, decode it with the libraries' own thread choice and convert each
// picture to tightly packed BGRA with the same scaler flags the engine's
// frame conversion uses. The reference the engine's decoding path is held
// against, with no process start-up in the timing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bench_support {

class LibavBgraDecoder {
public:
    // Nothing, with `error` set, when the file has no decodable video.
    static std::unique_ptr<LibavBgraDecoder> open(const std::filesystem::path& path, std::string& error);
    ~LibavBgraDecoder();
    LibavBgraDecoder(const LibavBgraDecoder&) = delete;
    LibavBgraDecoder& operator=(const LibavBgraDecoder&) = delete;

    // Writes the next picture into `bgra` (width × height × 4 bytes, resized
    // only when too small); false at the end of the stream or on an error.
    bool next(std::vector<std::uint8_t>& bgra);
    // Back to the first picture, for looping playback.
    bool rewind();
    int width() const;
    int height() const;

private:
    struct Impl;
    explicit LibavBgraDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench_support
