#pragma once
// Pulls decoded pictures of a clip's first video stream, one per call, in
// presentation order, from a start time: its own demuxer and decoder, so any
// number of readers can read one file at once.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/av/picture.hpp"
#include "platform/av/reader_status.hpp"

namespace platform::av {

// Faults a test injects into readers; all start off.
struct ReaderFaults {
    // Every read gives nothing, as from a reader that ended at once: chunks
    // come out empty and streams stall. Reads go on once it is cleared.
    std::atomic<bool> empty_reads{false};
    // Readers end at this media time, as if the file stopped there; a value
    // that is not positive turns it off.
    std::atomic<double> end_at_secs{0.0};
};

struct VideoReaderOptions {
    std::filesystem::path path;
    PictureFormat output = PictureFormat::Bgra8;  // Bgra8, Rgba8, Nv12, P010, or PlanarYuv where it can (else Bgra8)
    double start_secs = 0.0;
    // How long to read from the start; not finite or ≤ 0 means to the end.
    double length_secs = 0.0;
    std::shared_ptr<const ReaderFaults> faults;
};

struct DecodedPicture {
    Picture picture;
    double pts_secs = 0.0;  // NaN when the stream gave the frame no time
};

class VideoReader {
public:
    // Seeks to the key frame at or before the start and drops the frames that
    // end before it, so the first picture pulled is the one on screen at the start.
    static common::Result<std::unique_ptr<VideoReader>> open(const VideoReaderOptions& options);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // Nothing at the end of the window or of the file, and after a failure.
    std::optional<DecodedPicture> pull_next();
    // Starts reading again at `start_secs` for `length_secs` (as in the
    // options) as a newly opened reader would, but keeps the demuxer, the decoder and the
    // picture pool: a looping clip reuses its memory instead of building it
    // again. False when the file cannot seek; the reader is then unusable and
    // the caller opens a new one.
    bool rewind(double start_secs, double length_secs = 0.0);
    ReaderStatus status() const;
    // Why the reader failed; empty otherwise.
    const std::string& error_text() const;
    double frame_rate() const;
    double duration_secs() const;
    // Picture buffers this reader's pool has made so far.
    std::size_t buffers_allocated() const;

private:
    struct Impl;
    explicit VideoReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::av
