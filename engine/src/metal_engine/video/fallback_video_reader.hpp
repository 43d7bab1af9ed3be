#pragma once
// Pulls a clip's decoded pictures one per call, in presentation order, from a
// chosen start: the frame source of manually stepped playback and of the
// prefetch chunks. Owned and used by one thread at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "metal_engine/video/video_frame.hpp"
#include "metal_engine/video/video_output_format.hpp"
#include "platform/av/video_reader.hpp"

namespace metal_engine::video {

class FallbackAssetVideoReader {
public:
    // `bgra_output`: 8-bit colour pictures in the layout `format` asks for
    // (the ProRes policy), else the 10-bit two-plane layout.
    // Nothing when the file has no readable video or no reader can be started.
    // `format` records the pictures' layout and must outlive the reader.
    static std::unique_ptr<FallbackAssetVideoReader> create(VideoOutputFormat& format, const std::filesystem::path& path,
                                                            bool bgra_output, double start_secs, double duration_secs,
                                                            std::shared_ptr<const platform::av::ReaderFaults> faults = nullptr);
    bool restart_from(double start_secs, double duration_secs);
    // As restart_from, but moves the open reader instead of opening the file
    // again, so its decoder and picture pool are kept; opens afresh only when
    // the reader cannot be moved.
    bool rewind_to(double start_secs, double duration_secs);
    // `fallback_time_secs` stamps a picture whose own time is unusable.
    std::optional<VideoFrame> pull_next_frame(double fallback_time_secs);
    std::int64_t status() const;

    struct TimeRange {
        double start = 0.0;
        double length = 0.0;
    };
    // The millisecond range a reader is limited to for a start and a duration.
    static TimeRange reader_time_range(double start_secs, double duration_secs, double file_duration_secs);

private:
    FallbackAssetVideoReader() = default;
    bool build_reader_graph(double start_secs, double duration_secs);
    platform::av::PictureFormat wanted_output() const;

    VideoOutputFormat* format_ = nullptr;
    std::filesystem::path path_;
    double file_duration_ = 0.0;
    bool bgra_output_ = true;
    std::unique_ptr<platform::av::VideoReader> reader_;
    std::shared_ptr<const platform::av::ReaderFaults> faults_;
    platform::av::PictureFormat reader_output_ = platform::av::PictureFormat::Bgra8;
    std::int64_t last_status_ = -1;
};

}  // namespace metal_engine::video
