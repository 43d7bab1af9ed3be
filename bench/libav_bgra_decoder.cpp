#include "libav_bgra_decoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace bench_support {

struct LibavBgraDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    AVFrame* target = av_frame_alloc();
    int stream = -1;
    bool draining = false;

    ~Impl() {
        av_frame_free(&target);
        av_frame_free(&picture);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // One decoded picture into `picture`; false at the end.
    bool decode() {
        for (;;) {
            const int received = avcodec_receive_frame(codec, picture);
            if (received == 0) return true;
            if (received != AVERROR(EAGAIN)) return false;
            if (draining) return false;
            if (av_read_frame(format, packet) < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }
};

LibavBgraDecoder::LibavBgraDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LibavBgraDecoder::~LibavBgraDecoder() = default;

std::unique_ptr<LibavBgraDecoder> LibavBgraDecoder::open(const std::filesystem::path& path, std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (avformat_open_input(&impl->format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(impl->format, nullptr) < 0) {
        error = "Failed to open " + path.string();
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (impl->stream < 0 || codec == nullptr) {
        error = "Failed to find a video stream in " + path.string();
        return nullptr;
    }
    impl->codec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(impl->codec, impl->format->streams[impl->stream]->codecpar);
    impl->codec->thread_count = 0;  // the libraries' choice, as the ffmpeg tool leaves it
    if (avcodec_open2(impl->codec, codec, nullptr) < 0) {
        error = "Failed to open the decoder for " + path.string();
        return nullptr;
    }
    impl->scaler = sws_alloc_context();
    const AVCodecParameters& parameters = *impl->format->streams[impl->stream]->codecpar;
    const std::int64_t flags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT;
    const bool options_set = av_opt_set_int(impl->scaler, "srcw", parameters.width, 0) >= 0 &&
                             av_opt_set_int(impl->scaler, "srch", parameters.height, 0) >= 0 &&
                             av_opt_set_int(impl->scaler, "src_format", parameters.format, 0) >= 0 &&
                             av_opt_set_int(impl->scaler, "dstw", parameters.width, 0) >= 0 &&
                             av_opt_set_int(impl->scaler, "dsth", parameters.height, 0) >= 0 &&
                             av_opt_set_int(impl->scaler, "dst_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
                             av_opt_set_int(impl->scaler, "sws_flags", flags, 0) >= 0 &&
                             av_opt_set_int(impl->scaler, "threads", 0, 0) >= 0;  // 0: one per core
    if (!options_set || sws_init_context(impl->scaler, nullptr, nullptr) < 0) {
        error = "Failed to set up the BGRA conversion";
        return nullptr;
    }
    return std::unique_ptr<LibavBgraDecoder>(new LibavBgraDecoder(std::move(impl)));
}

bool LibavBgraDecoder::next(std::vector<std::uint8_t>& bgra) {
    if (!impl_->decode()) return false;
    const int w = width();
    const int h = height();
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    if (bgra.size() < bytes) bgra.resize(bytes);
    // The caller's buffer, lent to the scaler: the frame API is the one that
    // converts in slices on several threads, and it wants a counted buffer.
    AVFrame* target = impl_->target;
    target->buf[0] = av_buffer_create(bgra.data(), bytes, [](void*, std::uint8_t*) {}, nullptr, 0);
    target->data[0] = bgra.data();
    target->linesize[0] = w * 4;
    target->width = w;
    target->height = h;
    target->format = AV_PIX_FMT_BGRA;
    const bool converted = target->buf[0] != nullptr && sws_scale_frame(impl_->scaler, target, impl_->picture) >= 0;
    av_frame_unref(target);
    av_frame_unref(impl_->picture);
    return converted;
}

bool LibavBgraDecoder::rewind() {
    impl_->draining = false;
    avcodec_flush_buffers(impl_->codec);
    return av_seek_frame(impl_->format, impl_->stream, 0, AVSEEK_FLAG_BACKWARD) >= 0;
}

int LibavBgraDecoder::width() const { return impl_->codec->width; }
int LibavBgraDecoder::height() const { return impl_->codec->height; }

}  // namespace bench_support
