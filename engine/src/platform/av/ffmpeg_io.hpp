#pragma once
// Internal to platform/av: the one way this layer opens a file and feeds its
// decoders. Not for other modules: FFmpeg headers stay out of every public
// header.
#include <filesystem>
#include <string>

#include "common/result.hpp"
#include "platform/av/ffmpeg_handles.hpp"

namespace platform::av::detail {

// Opens a local file and reads its stream information. Only the "file"
// protocol is allowed, and the path is always given with the "file:" prefix,
// so a name such as "http:x" or "concat:a|b" can never reach another protocol
// or demuxer input list.
common::Result<ffmpeg::FormatContextPtr> open_media_file(const std::filesystem::path& path);

// FFmpeg's own choice is one thread per core and more, for every decoder: a
// show with a hundred clips loaded then holds over a thousand threads. A
// video decoder gets half the cores, at most this many, so the total grows
// with the clips loaded but no longer with the machine's size; audio
// decodes fast enough on one thread.
inline constexpr unsigned kMaxVideoDecoderThreads = 4;
int decoder_thread_count(AVMediaType type, unsigned cores);

// The decoder for one stream, with decoder_thread_count threads.
common::Result<ffmpeg::CodecContextPtr> open_stream_decoder(const AVStream& stream);

// Stream time in seconds; NaN for AV_NOPTS_VALUE.
double stream_seconds(const AVStream& stream, std::int64_t timestamp);

// A file opened for its first stream of one type, with that stream's decoder;
// every other stream is discarded at the demuxer.
struct OpenedStream {
    ffmpeg::FormatContextPtr format;
    ffmpeg::CodecContextPtr decoder;
    AVStream* stream = nullptr;
};
common::Result<OpenedStream> open_first_stream(const std::filesystem::path& path, AVMediaType type);

// Positions the demuxer at the key frame at or before `start_secs` and
// empties the decoder. A failed seek leaves the file at its start; readers
// drop the pictures before their start anyway, only slower.
void seek_to_preceding_key_frame(OpenedStream& opened, double start_secs);

// The same for a stream already read from: seeks even to the very start and
// says whether the demuxer moved (false leaves the position unknown).
bool seek_to_key_frame_at_or_before(OpenedStream& opened, double start_secs);

enum class FeedResult { fed, end_of_file, failed };
// Sends the stream's next packet to the decoder (skipping damaged ones: a
// broken packet costs its frame, not the clip); at the end of the file
// sends the flush packet. On failure `error` says why.
FeedResult feed_decoder(OpenedStream& opened, AVPacket& packet, std::string& error);

}  // namespace platform::av::detail
