#include "platform/codec/codec_session.hpp"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <string_view>

namespace platform::codec::detail {

namespace {

struct EncoderChoice {
    const char* name;
    AVPixelFormat pixel_format;
    int profile;
};

// prores_ks profiles: 0 proxy, 1 LT, 2 standard, 4 4444.
EncoderChoice choose_encoder(VideoCodec codec, EncoderInputFormat input) {
    const bool ten_bit = input == EncoderInputFormat::P010Main10;
    switch (codec) {
        case VideoCodec::H264:
            return {"libx264", AV_PIX_FMT_YUV420P, FF_PROFILE_UNKNOWN};
        case VideoCodec::Hevc:
            return {"libx265", ten_bit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P, FF_PROFILE_UNKNOWN};
        case VideoCodec::ProRes422Proxy:
            return {"prores_ks", AV_PIX_FMT_YUV422P10LE, 0};
        case VideoCodec::ProRes422Lt:
            return {"prores_ks", AV_PIX_FMT_YUV422P10LE, 1};
        case VideoCodec::ProRes422:
            return {"prores_ks", AV_PIX_FMT_YUV422P10LE, 2};
        case VideoCodec::ProRes4444:
            return {"prores_ks", AV_PIX_FMT_YUV444P10LE, 4};
    }
    return {"libx264", AV_PIX_FMT_YUV420P, FF_PROFILE_UNKNOWN};
}

std::string failure(std::string_view step, int code) {
    std::string message = "Failed to ";
    message += step;
    message += ": ";
    message += ffmpeg::av_error_text(code);
    return message;
}

void set_option(AVCodecContext& context, const char* key, const char* value) {
    // Options an encoder does not know are left out; the rest of the set-up
    // still applies.
    av_opt_set(context.priv_data, key, value, 0);
}

}  // namespace

common::Result<CodecSession> CodecSession::open(const AVAssetWriterEncoderConfig& config, EncoderInputFormat input) {
    if (config.width < 2 || config.height < 2) {
        return common::fail("Failed to open encoder: the size must be at least 2 x 2");
    }
    const EncoderChoice choice = choose_encoder(config.codec, input);
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.name);
    if (codec == nullptr) {
        std::string message = "Failed to open encoder: ";
        message += choice.name;
        message += " is not available in this FFmpeg";
        return common::fail(std::move(message));
    }
    CodecSession session;
    session.context_.reset(avcodec_alloc_context3(codec));
    session.picture_.reset(av_frame_alloc());
    session.packet_.reset(av_packet_alloc());
    if (!session.context_ || !session.picture_ || !session.packet_) {
        return common::fail("Failed to open encoder: out of memory");
    }
    AVCodecContext& context = *session.context_;
    // 4:2:0 and 4:2:2 need even sizes; an odd request is encoded one pixel smaller.
    context.width = static_cast<int>(config.width & ~1U);
    context.height = static_cast<int>(config.height & ~1U);
    context.pix_fmt = choice.pixel_format;
    context.time_base = AVRational{1, kTimescale};
    context.framerate = AVRational{static_cast<int>(config.fps > 0 ? config.fps : 30), 1};
    context.bit_rate = config.bitrate;
    context.gop_size = static_cast<int>(config.keyframe_interval > 0 ? config.keyframe_interval : 1);
    // No reordering: a browser shows each frame as soon as it arrives.
    context.max_b_frames = 0;
    context.colorspace = AVCOL_SPC_BT709;
    context.color_primaries = AVCOL_PRI_BT709;
    context.color_trc = AVCOL_TRC_BT709;
    context.color_range = AVCOL_RANGE_MPEG;
    if (choice.profile != FF_PROFILE_UNKNOWN) {
        context.profile = choice.profile;
    }
    // Parameter sets stay in band (no global header), so every key frame
    // can start a decoder on its own.
    if (config.codec == VideoCodec::H264) {
        set_option(context, "preset", config.realtime ? "ultrafast" : "veryfast");
        set_option(context, "tune", "zerolatency");
        set_option(context, "forced-idr", "1");
    } else if (config.codec == VideoCodec::Hevc) {
        set_option(context, "preset", config.realtime ? "ultrafast" : "veryfast");
        set_option(context, "tune", "zerolatency");
        set_option(context, "forced-idr", "1");
        set_option(context, "x265-params", "log-level=error");
        if (input == EncoderInputFormat::P010Main10) {
            context.profile = FF_PROFILE_HEVC_MAIN_10;
        }
    }
    if (const int opened = avcodec_open2(&context, codec, nullptr); opened < 0) {
        return common::fail(failure("open encoder", opened));
    }
    AVFrame& picture = *session.picture_;
    picture.format = context.pix_fmt;
    picture.width = context.width;
    picture.height = context.height;
    if (const int allocated = av_frame_get_buffer(&picture, 0); allocated < 0) {
        return common::fail(failure("allocate the encoder picture", allocated));
    }
    return session;
}

void CodecSession::set_bitrate(std::uint32_t bitrate) { context_->bit_rate = bitrate; }

common::Result<void> CodecSession::convert(const CpuFrame& frame) {
    const AVPixelFormat source_format = frame.format == CpuPixelFormat::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NV12;
    if (!scaler_ || scaler_source_format_ != source_format || scaler_source_width_ != frame.width ||
        scaler_source_height_ != frame.height) {
        const bool same_size = frame.width == static_cast<std::uint32_t>(context_->width) &&
                               frame.height == static_cast<std::uint32_t>(context_->height);
        scaler_.reset(sws_getContext(static_cast<int>(frame.width), static_cast<int>(frame.height), source_format,
                                     context_->width, context_->height, context_->pix_fmt,
                                     same_size ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler_) {
            return common::fail("Failed to create the encoder's pixel converter");
        }
        // BGRA from the renderer is full-range; the stream is BT.709 video range.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        const int source_full_range = frame.format == CpuPixelFormat::bgra ? 1 : 0;
        sws_setColorspaceDetails(scaler_.get(), bt709, source_full_range, bt709, 0, 0, 1 << 16, 1 << 16);
        scaler_source_format_ = source_format;
        scaler_source_width_ = frame.width;
        scaler_source_height_ = frame.height;
    }
    if (const int writable = av_frame_make_writable(picture_.get()); writable < 0) {
        return common::fail(failure("reuse the encoder picture", writable));
    }
    const std::uint8_t* planes[2] = {frame.pixels.data(), nullptr};
    int strides[2] = {static_cast<int>(frame.width * 4), 0};
    if (frame.format == CpuPixelFormat::nv12) {
        planes[1] = frame.pixels.data() + std::size_t{frame.width} * frame.height;
        strides[0] = static_cast<int>(frame.width);
        strides[1] = static_cast<int>((frame.width + 1) / 2 * 2);
    }
    sws_scale(scaler_.get(), planes, strides, 0, static_cast<int>(frame.height), picture_->data, picture_->linesize);
    return {};
}

common::Result<std::vector<EncodedFrame>> CodecSession::encode(const CpuFrame& frame, std::int64_t pts_ticks,
                                                                bool keyframe) {
    if (auto converted = convert(frame); !converted) {
        return std::unexpected(std::move(converted.error()));
    }
    picture_->pts = pts_ticks;
    picture_->pict_type = keyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (const int sent = avcodec_send_frame(context_.get(), picture_.get()); sent < 0) {
        return common::fail(failure("encode a frame", sent));
    }
    return drain();
}

common::Result<std::vector<EncodedFrame>> CodecSession::drain() {
    std::vector<EncodedFrame> frames;
    for (;;) {
        const int received = avcodec_receive_packet(context_.get(), packet_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return frames;
        }
        if (received < 0) {
            return common::fail(failure("collect an encoded frame", received));
        }
        EncodedFrame out;
        out.data.assign(packet_->data, packet_->data + packet_->size);
        const std::int64_t pts = packet_->pts == AV_NOPTS_VALUE ? 0 : packet_->pts;
        // 128-bit product: a long-running stream's ticks times a million
        // stays exact.
        const __int128 micros = static_cast<__int128>(pts) * 1'000'000 / kTimescale;
        out.pts_us = micros < 0 ? 0 : static_cast<std::int64_t>(micros);
        out.keyframe = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        frames.push_back(std::move(out));
        av_packet_unref(packet_.get());
    }
}

}  // namespace platform::codec::detail
