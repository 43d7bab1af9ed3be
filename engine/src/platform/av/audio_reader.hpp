#pragma once
// Pulls a clip's first audio stream as interleaved PCM at a chosen rate and
// channel count, from a start time, in blocks as the decoder produces them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/av/reader_status.hpp"

namespace platform::av {

enum class SampleKind : std::uint8_t { Float32, Int16, Int32 };

struct AudioReaderOptions {
    std::filesystem::path path;
    SampleKind kind = SampleKind::Int16;
    std::uint32_t sample_rate = 48000;
    std::uint32_t channels = 2;
    double start_secs = 0.0;
    double length_secs = 0.0;  // not finite or ≤ 0: to the end
};

// One block of interleaved samples in native byte order.
struct AudioBlock {
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    SampleKind kind = SampleKind::Int16;
    std::size_t frames = 0;
    double pts_secs = 0.0;
    std::vector<std::uint8_t> bytes;
};

std::size_t bytes_per_sample(SampleKind kind);

class AudioReader {
public:
    static common::Result<std::unique_ptr<AudioReader>> open(const AudioReaderOptions& options);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    std::optional<AudioBlock> pull_next();
    ReaderStatus status() const;
    const std::string& error_text() const;
    double duration_secs() const;

private:
    struct Impl;
    explicit AudioReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::av
