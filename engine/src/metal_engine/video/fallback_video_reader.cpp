#include "metal_engine/video/fallback_video_reader.hpp"

#include <cmath>

#include "common/logging.hpp"
#include "metal_engine/video/reader_helpers.hpp"
#include "metal_engine/video/video_output_format.hpp"
#include "platform/av/media_probe.hpp"

namespace metal_engine::video {

FallbackAssetVideoReader::TimeRange FallbackAssetVideoReader::reader_time_range(double start_secs, double duration_secs,
                                                                                double file_duration) {
    double end = duration_secs;
    if (std::isfinite(file_duration) && file_duration > 0.0) {
        end = std::isnan(duration_secs) ? file_duration : std::fmax(file_duration, duration_secs);
    }
    double start = std::isfinite(start_secs) ? std::max(start_secs, 0.0) : 0.0;
    if (std::isfinite(end) && end > 0.05) start = std::min(start, std::max(end - 0.05, 0.0));
    double length = std::isfinite(end) && end > start + 0.001 ? end - start : 14400.0;
    length = std::max(length, 0.05);
    return TimeRange{std::trunc(start * 1000.0) / 1000.0, std::trunc(length * 1000.0) / 1000.0};
}

platform::av::PictureFormat FallbackAssetVideoReader::wanted_output() const {
    return bgra_output_ ? format_->eight_bit_picture_format() : platform::av::PictureFormat::P010;
}

bool FallbackAssetVideoReader::build_reader_graph(double start_secs, double duration_secs) {
    reader_.reset();
    const TimeRange range = reader_time_range(start_secs, duration_secs, file_duration_);
    platform::av::VideoReaderOptions options;
    options.path = path_;
    options.output = wanted_output();
    options.start_secs = range.start;
    options.length_secs = range.length;
    options.faults = faults_;
    auto reader = platform::av::VideoReader::open(options);
    if (!reader) {
        common::log_warn("[MetalVideoDecoder] Failed to start ProRes pull AVAssetReader (status=3 failed) error=" +
                         reader.error());
        return false;
    }
    reader_ = std::move(*reader);
    reader_output_ = options.output;
    last_status_ = -1;
    return true;
}

std::unique_ptr<FallbackAssetVideoReader> FallbackAssetVideoReader::create(VideoOutputFormat& format,
                                                                           const std::filesystem::path& path,
                                                                           bool bgra_output, double start_secs,
                                                                           double duration_secs,
                                                                           std::shared_ptr<const platform::av::ReaderFaults> faults) {
    if (!reader_path_usable(path)) return nullptr;
    auto probe = platform::av::probe_media(path);
    if (!probe || !probe->has_video) return nullptr;
    std::unique_ptr<FallbackAssetVideoReader> reader(new FallbackAssetVideoReader());
    reader->format_ = &format;
    reader->path_ = path;
    reader->file_duration_ = probe->duration_secs;
    reader->bgra_output_ = bgra_output;
    reader->faults_ = std::move(faults);
    if (!reader->build_reader_graph(start_secs, duration_secs)) return nullptr;
    return reader;
}

bool FallbackAssetVideoReader::restart_from(double start_secs, double duration_secs) {
    return build_reader_graph(start_secs, duration_secs);
}

bool FallbackAssetVideoReader::rewind_to(double start_secs, double duration_secs) {
    const TimeRange range = reader_time_range(start_secs, duration_secs, file_duration_);
    if (reader_ && reader_output_ == wanted_output() && reader_->status() != platform::av::ReaderStatus::failed &&
        reader_->rewind(range.start, range.length)) {
        last_status_ = -1;
        return true;
    }
    return build_reader_graph(start_secs, duration_secs);
}

std::int64_t FallbackAssetVideoReader::status() const {
    return reader_ ? static_cast<std::int64_t>(reader_->status()) : 0;
}

std::optional<VideoFrame> FallbackAssetVideoReader::pull_next_frame(double fallback_time_secs) {
    if (!reader_) return std::nullopt;
    while (auto decoded = reader_->pull_next()) {
        double time = decoded->pts_secs;
        if (!(std::isfinite(time) && time >= 0.0)) {
            time = std::isfinite(fallback_time_secs) && fallback_time_secs >= 0.0 ? fallback_time_secs : 0.0;
        }
        last_status_ = 1;
        if (auto frame = video_frame_from_picture(std::move(decoded->picture), VideoColorMetadata::unknown(), time, *format_)) {
            return frame;
        }
        return std::nullopt;
    }
    const std::int64_t now_status = status();
    if (now_status != last_status_) {
        if (now_status == 3 && !reader_->error_text().empty()) {
            common::log_warn("[MetalVideoDecoder] ProRes pull AVAssetReader status=3 (failed) error=" + reader_->error_text());
        } else if (now_status != 1 && now_status != 3) {
            std::string line = "[MetalVideoDecoder] ProRes pull AVAssetReader status=";
            line.append(std::to_string(now_status)).append(" (").append(reader_status_name(now_status)).append(")");
            common::log_info(line);
        }
        last_status_ = now_status;
    }
    return std::nullopt;
}

}  // namespace metal_engine::video
