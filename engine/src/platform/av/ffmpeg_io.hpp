#pragma once
// Internal to platform/av: RAII owners of FFmpeg contexts and the one way
// this layer opens a file. Not for other modules: FFmpeg headers stay out of
// every public header.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <filesystem>
#include <memory>
#include <string>

#include "common/result.hpp"

namespace platform::av::detail {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

std::string av_error_text(int code);

// Opens a local file and reads its stream information. Only the "file"
// protocol is allowed, and the path is always given with the "file:" prefix,
// so a name such as "http:x" or "concat:a|b" can never reach another protocol
// or demuxer input list.
common::Result<FormatContextPtr> open_media_file(const std::filesystem::path& path);

// FFmpeg's own choice is one thread per core and more, for every decoder: a
// show with a hundred clips loaded then holds over a thousand threads. A
// video decoder gets half the cores, at most this many, so the total grows
// with the clips loaded but no longer with the machine's size; audio
// decodes fast enough on one thread.
inline constexpr unsigned kMaxVideoDecoderThreads = 4;
int decoder_thread_count(AVMediaType type, unsigned cores);

// The decoder for one stream, with decoder_thread_count threads.
common::Result<CodecContextPtr> open_stream_decoder(const AVStream& stream);

// Stream time in seconds; NaN for AV_NOPTS_VALUE.
double stream_seconds(const AVStream& stream, std::int64_t timestamp);

// A file opened for its first stream of one type, with that stream's decoder;
// every other stream is discarded at the demuxer.
struct OpenedStream {
    FormatContextPtr format;
    CodecContextPtr decoder;
    AVStream* stream = nullptr;
};
common::Result<OpenedStream> open_first_stream(const std::filesystem::path& path, AVMediaType type);

// Positions the demuxer at the key frame at or before `start_secs` and
// empties the decoder. A failed seek leaves the file at its start; readers
// drop the pictures before their start anyway, only slower.
void seek_to_preceding_key_frame(OpenedStream& opened, double start_secs);

enum class FeedResult { fed, end_of_file, failed };
// Sends the stream's next packet to the decoder (skipping damaged ones: a
// broken packet costs its frame, not the clip); at the end of the file
// sends the flush packet. On failure `error` says why.
FeedResult feed_decoder(OpenedStream& opened, AVPacket& packet, std::string& error);

}  // namespace platform::av::detail
