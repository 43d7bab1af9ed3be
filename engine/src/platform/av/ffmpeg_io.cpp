#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/stream_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

extern "C" {
#include <libavutil/dict.h>
}

namespace platform::av::detail {

using ffmpeg::av_error_text;

common::Result<ffmpeg::FormatContextPtr> open_media_file(const std::filesystem::path& path) {
    std::string display = path.string();
    if (display.find('\0') != std::string::npos) {
        return common::fail("Invalid path: path contains a NUL byte");
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        std::string message = "Failed to open media file '";
        message.append(display).append("': not a regular file");
        return common::fail(std::move(message));
    }
    std::string url = "file:";
    url.append(display);

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    int status = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) {
        std::string message = "Failed to open media file '";
        message.append(display).append("': ").append(av_error_text(status));
        return common::fail(std::move(message));
    }
    ffmpeg::FormatContextPtr context(raw);
    status = avformat_find_stream_info(context.get(), nullptr);
    if (status < 0) {
        std::string message = "Failed to read stream information of '";
        message.append(display).append("': ").append(av_error_text(status));
        return common::fail(std::move(message));
    }
    return context;
}

int decoder_thread_count(AVMediaType type, unsigned cores) {
    if (type != AVMEDIA_TYPE_VIDEO) {
        return 1;
    }
    return static_cast<int>(std::clamp(cores / 2, 1u, kMaxVideoDecoderThreads));
}

common::Result<ffmpeg::CodecContextPtr> open_stream_decoder(const AVStream& stream) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) {
        std::string message = "Failed to find a decoder for codec '";
        message.append(avcodec_get_name(stream.codecpar->codec_id)).append("'");
        return common::fail(std::move(message));
    }
    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        return common::fail("Failed to allocate a decoder context");
    }
    int status = avcodec_parameters_to_context(context.get(), stream.codecpar);
    if (status < 0) {
        return common::fail("Failed to copy codec parameters: " + av_error_text(status));
    }
    context->thread_count = decoder_thread_count(stream.codecpar->codec_type, std::thread::hardware_concurrency());
    context->pkt_timebase = stream.time_base;
    status = avcodec_open2(context.get(), codec, nullptr);
    if (status < 0) {
        std::string message = "Failed to open decoder '";
        message.append(codec->name).append("': ").append(av_error_text(status));
        return common::fail(std::move(message));
    }
    return context;
}

double stream_seconds(const AVStream& stream, std::int64_t timestamp) {
    if (timestamp == AV_NOPTS_VALUE) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(timestamp) * av_q2d(stream.time_base);
}

common::Result<OpenedStream> open_first_stream(const std::filesystem::path& path, AVMediaType type) {
    auto format = open_media_file(path);
    if (!format) return common::fail(format.error());
    OpenedStream opened;
    opened.format = std::move(*format);
    const int index = first_stream_of(*opened.format, type);
    for (unsigned other = 0; other < opened.format->nb_streams; ++other) {
        if (static_cast<int>(other) != index) opened.format->streams[other]->discard = AVDISCARD_ALL;
    }
    if (index < 0) {
        std::string message = "Failed to find ";
        message.append(type == AVMEDIA_TYPE_VIDEO ? "a video" : "an audio").append(" stream in '");
        message.append(path.string()).append("'");
        return common::fail(std::move(message));
    }
    opened.stream = opened.format->streams[index];
    auto decoder = open_stream_decoder(*opened.stream);
    if (!decoder) return common::fail(decoder.error());
    opened.decoder = std::move(*decoder);
    return opened;
}

void seek_to_preceding_key_frame(OpenedStream& opened, double start_secs) {
    if (!(start_secs > 0.0)) return;
    const auto target = static_cast<std::int64_t>(start_secs / av_q2d(opened.stream->time_base));
    const std::int64_t first = opened.stream->start_time != AV_NOPTS_VALUE ? opened.stream->start_time : 0;
    av_seek_frame(opened.format.get(), opened.stream->index, first + target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(opened.decoder.get());
}

bool seek_to_key_frame_at_or_before(OpenedStream& opened, double start_secs) {
    const double secs = start_secs > 0.0 ? start_secs : 0.0;
    const auto target = static_cast<std::int64_t>(secs / av_q2d(opened.stream->time_base));
    const std::int64_t first = opened.stream->start_time != AV_NOPTS_VALUE ? opened.stream->start_time : 0;
    // Any key frame at or before the target will do: the reader drops the
    // frames that end before its start.
    const int sought = avformat_seek_file(opened.format.get(), opened.stream->index, std::numeric_limits<std::int64_t>::min(),
                                          first + target, first + target, 0);
    avcodec_flush_buffers(opened.decoder.get());
    return sought >= 0;
}

FeedResult feed_decoder(OpenedStream& opened, AVPacket& packet, std::string& error) {
    while (true) {
        const int read = av_read_frame(opened.format.get(), &packet);
        if (read == AVERROR_EOF) {
            avcodec_send_packet(opened.decoder.get(), nullptr);
            return FeedResult::end_of_file;
        }
        if (read < 0) {
            error = "Failed to read packet: " + av_error_text(read);
            return FeedResult::failed;
        }
        if (packet.stream_index != opened.stream->index) {
            av_packet_unref(&packet);
            continue;
        }
        const int sent = avcodec_send_packet(opened.decoder.get(), &packet);
        av_packet_unref(&packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
        return FeedResult::fed;
    }
}

}  // namespace platform::av::detail
