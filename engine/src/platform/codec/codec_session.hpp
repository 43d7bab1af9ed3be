#pragma once
// Internal to platform/codec: one open libavcodec encoder and the scaler
// that feeds it. Used by the encoder's worker thread only.
#include <cstdint>
#include <vector>

#include "common/result.hpp"
#include "platform/av/ffmpeg_handles.hpp"
#include "platform/codec/video_encoder.hpp"

namespace platform::codec::detail {

// Presentation times count 90 kHz ticks, as the encoders' callers expect.
inline constexpr int kTimescale = 90000;

class CodecSession {
public:
    static common::Result<CodecSession> open(const AVAssetWriterEncoderConfig& config, EncoderInputFormat input);

    // Converts, encodes and returns whatever packets the encoder released.
    common::Result<std::vector<EncodedFrame>> encode(const CpuFrame& frame, std::int64_t pts_ticks, bool keyframe);
    // Takes effect at the next frame (libx264 reconfigures itself in flight).
    void set_bitrate(std::uint32_t bitrate);

private:
    CodecSession() = default;
    common::Result<void> convert(const CpuFrame& frame);
    common::Result<std::vector<EncodedFrame>> drain();

    ffmpeg::CodecContextPtr context_;
    ffmpeg::FramePtr picture_;
    ffmpeg::PacketPtr packet_;
    ffmpeg::ScaleContextPtr scaler_;
    int scaler_source_format_ = -1;
    std::uint32_t scaler_source_width_ = 0;
    std::uint32_t scaler_source_height_ = 0;
};

}  // namespace platform::codec::detail
