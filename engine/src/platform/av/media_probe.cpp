#include "platform/av/media_probe.hpp"

#include <cmath>
#include <limits>

#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/stream_info.hpp"

namespace platform::av {

common::Result<MediaProbe> probe_media(const std::filesystem::path& path) {
    auto context = detail::open_media_file(path);
    if (!context) {
        return common::fail(context.error());
    }
    const AVFormatContext& format = **context;
    MediaProbe probe;
    const int video_index = detail::first_stream_of(format, AVMEDIA_TYPE_VIDEO);
    const int audio_index = detail::first_stream_of(format, AVMEDIA_TYPE_AUDIO);
    probe.has_video = video_index >= 0;
    probe.has_audio = audio_index >= 0;

    probe.duration_secs = std::numeric_limits<double>::quiet_NaN();
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0) {
        probe.duration_secs = static_cast<double>(format.duration) / AV_TIME_BASE;
    }

    if (probe.has_video) {
        const AVStream& stream = *format.streams[video_index];
        const AVCodecParameters& parameters = *stream.codecpar;
        probe.width = parameters.width > 0 ? static_cast<std::uint32_t>(parameters.width) : 0;
        probe.height = parameters.height > 0 ? static_cast<std::uint32_t>(parameters.height) : 0;
        if (stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0) {
            probe.nominal_fps = av_q2d(stream.avg_frame_rate);
        }
        if (stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0) {
            probe.min_frame_duration_secs = 1.0 / av_q2d(stream.r_frame_rate);
        }
        if (!std::isfinite(probe.duration_secs) && stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
            probe.duration_secs = detail::stream_seconds(stream, stream.duration);
        }
        probe.codec_fourcc = detail::codec_fourcc_of(parameters);
        probe.colour = detail::colour_of(parameters.color_primaries, parameters.color_trc, parameters.color_range);
    }
    if (probe.has_audio) {
        const AVCodecParameters& parameters = *format.streams[audio_index]->codecpar;
        probe.audio_sample_rate = parameters.sample_rate > 0 ? static_cast<std::uint32_t>(parameters.sample_rate) : 0;
        probe.audio_channels = parameters.ch_layout.nb_channels > 0 ? static_cast<std::uint32_t>(parameters.ch_layout.nb_channels) : 0;
    }
    return probe;
}

}  // namespace platform::av
