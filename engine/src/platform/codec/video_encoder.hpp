#pragma once
// The engine's one video encoder: previews, recordings and network streams
// each create their own for a fixed size, codec and mode, hand it CPU frames
// (BGRA or NV12 read back from the GPU by the frame loop) and collect what it
// produced. Encoding runs on the encoder's own worker thread behind a queue
// of two frames, so encode_frame is cheap and safe from any thread and no
// worker ever touches GL. FFmpeg stays out of this header.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace platform::codec {

// H264 and Hevc come out as Annex-B access units with in-band parameter sets
// on key frames; the ProRes kinds as whole frames.
enum class VideoCodec : std::uint8_t {
    H264 = 0,
    Hevc = 1,
    ProRes422Proxy = 2,
    ProRes422Lt = 3,
    ProRes422 = 4,
    ProRes4444 = 5,
};

// The sample depth the encoder is fed: 8-bit, or 10-bit 4:2:0 (HEVC Main10).
enum class EncoderInputFormat : std::uint8_t { Bgra8 = 0, P010Main10 = 1 };

// Filled completely by the caller; there are no defaults.
struct AVAssetWriterEncoderConfig {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitrate = 0;            // bits per second
    std::uint32_t fps = 0;
    std::uint32_t keyframe_interval = 0;  // frames
    VideoCodec codec = VideoCodec::H264;
    // Real time: a frame that finds the queue full is dropped and counted;
    // offline: encode_frame waits (at most 5 s) for room.
    bool realtime = true;
    bool force_software_encoder = false;  // every encoder here is software; kept for callers
    bool operator==(const AVAssetWriterEncoderConfig&) const = default;
};

enum class CpuPixelFormat : std::uint8_t { bgra, nv12 };

// One picture in memory, rows packed without padding: BGRA is width × 4
// bytes per row; NV12 is the luma plane followed by the interleaved chroma
// plane of ((width + 1) / 2) × 2 bytes per row and (height + 1) / 2 rows.
// It may have any size; the encoder scales it to its own.
struct CpuFrame {
    CpuPixelFormat format = CpuPixelFormat::bgra;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The byte count a packed frame of that format and size must have.
std::size_t cpu_frame_size(CpuPixelFormat format, std::uint32_t width, std::uint32_t height);

struct EncodedFrame {
    std::vector<std::uint8_t> data;
    std::int64_t pts_us = 0;  // never negative
    bool keyframe = false;
};

class AVAssetWriterEncoder {
public:
    static common::Result<std::unique_ptr<AVAssetWriterEncoder>> create(const AVAssetWriterEncoderConfig& config);
    AVAssetWriterEncoder(const AVAssetWriterEncoder&) = delete;
    AVAssetWriterEncoder& operator=(const AVAssetWriterEncoder&) = delete;
    // Stops and joins the worker; frames still queued are discarded.
    ~AVAssetWriterEncoder();

    // Queues the frame with its presentation time taken now. Fails on a
    // frame whose byte count does not match its size, and (offline) when the
    // queue stays full for 5 s.
    common::Result<void> encode_frame(CpuFrame frame);
    // The pixel buffer of a frame already encoded, for the next frame to be
    // filled into; empty when none is free. Its contents are stale.
    std::vector<std::uint8_t> take_spare_pixels();
    // Everything produced so far, oldest first; the output queue is left empty.
    std::vector<EncodedFrame> get_encoded_frames();
    // Copies of the SPS and PPS (NAL header included, no start code) once a
    // key frame has carried them; none before, and always none for ProRes.
    std::optional<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> get_sps_pps() const;
    // Waits, at most 5 s, until every queued frame has been encoded.
    void wait_for_completion();
    // The next frame that is actually encoded becomes a key frame.
    void force_keyframe();
    // Applies from the next frame. H.264 changes it in flight; HEVC's
    // wrapper cannot, so that encoder is recreated and starts with a key
    // frame; ProRes has no bit-rate control and only records the value.
    common::Result<void> set_average_bitrate(std::uint32_t bitrate);
    // HEVC only (success and no change for the others): switches between
    // Main10 (10-bit input) and Main.
    common::Result<void> set_hevc_main10_profile(bool enabled);
    common::Result<void> set_input_format(EncoderInputFormat format);

    AVAssetWriterEncoderConfig config() const;
    EncoderInputFormat input_format() const;
    std::uint64_t frame_count() const;
    std::uint64_t backpressure_drops() const;

    struct Impl;

private:
    explicit AVAssetWriterEncoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::codec
