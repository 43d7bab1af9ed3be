#include "x264_reference.hpp"

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace bench_support {
namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

std::vector<BgraPicture> decode_h264_pictures(const std::vector<const std::vector<std::uint8_t>*>& access_units,
                                              std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) {
        error = "Failed to find an H.264 decoder";
        return {};
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_open2(context.get(), codec, nullptr) < 0) {
        error = "Failed to open the H.264 decoder";
        return {};
    }
    std::unique_ptr<AVFrame, FrameFree> decoded(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<SwsContext, ScalerFree> converter;
    std::vector<BgraPicture> pictures;
    const auto drain = [&] {
        while (avcodec_receive_frame(context.get(), decoded.get()) == 0) {
            BgraPicture picture{static_cast<std::uint32_t>(decoded->width), static_cast<std::uint32_t>(decoded->height),
                                {}};
            picture.pixels.resize(std::size_t{picture.width} * picture.height * 4);
            converter.reset(sws_getCachedContext(converter.release(), decoded->width, decoded->height,
                                                 static_cast<AVPixelFormat>(decoded->format), decoded->width,
                                                 decoded->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr,
                                                 nullptr));
            std::uint8_t* planes[1] = {picture.pixels.data()};
            const int strides[1] = {static_cast<int>(picture.width * 4)};
            sws_scale(converter.get(), decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
            pictures.push_back(std::move(picture));
            av_frame_unref(decoded.get());
        }
    };
    for (const auto* unit : access_units) {
        packet->data = const_cast<std::uint8_t*>(unit->data());
        packet->size = static_cast<int>(unit->size());
        if (avcodec_send_packet(context.get(), packet.get()) < 0) {
            error = "Failed to decode a preview packet";
            return {};
        }
        drain();
    }
    avcodec_send_packet(context.get(), nullptr);
    drain();
    if (pictures.empty()) error = "Failed to decode any picture from the preview stream";
    return pictures;
}

X264Run x264_encode(const std::vector<BgraPicture>& pictures, std::uint32_t fps, std::string& error) {
    if (pictures.empty()) return {};
    const int width = static_cast<int>(pictures.front().width);
    const int height = static_cast<int>(pictures.front().height);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        error = "Failed to find libx264";
        return {};
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, static_cast<int>(fps)};
    context->framerate = AVRational{static_cast<int>(fps), 1};
    context->thread_count = 0;  // ffmpeg's "auto"
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        error = "Failed to open libx264";
        return {};
    }
    std::unique_ptr<AVFrame, FrameFree> picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) {
        error = "Failed to allocate a 4:2:0 picture";
        return {};
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                                                  nullptr));
    X264Run run;
    const auto collect = [&] {
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            run.bytes += static_cast<std::size_t>(packet->size);
            ++run.frames;
            run.keyframes += (packet->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 0;
            av_packet_unref(packet.get());
        }
    };
    const double before = process_cpu_seconds();
    std::int64_t pts = 0;
    for (const BgraPicture& source : pictures) {
        av_frame_make_writable(picture.get());
        const std::uint8_t* planes[1] = {source.pixels.data()};
        const int strides[1] = {width * 4};
        sws_scale(scaler.get(), planes, strides, 0, height, picture->data, picture->linesize);
        picture->pts = pts++;
        avcodec_send_frame(context.get(), picture.get());
        collect();
    }
    avcodec_send_frame(context.get(), nullptr);
    collect();
    run.cpu_seconds = process_cpu_seconds() - before;
    return run;
}

}  // namespace bench_support
