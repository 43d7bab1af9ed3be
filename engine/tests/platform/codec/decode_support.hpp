#pragma once
// Decodes what an encoder produced with libavcodec and reads a pixel back as
// RGB, so tests check the colours a viewer would see.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/codec/video_encoder.hpp"

namespace codec_test {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // packed RGB24

    Rgb at(int x, int y) const {
        const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
    }
};

class Decoder {
public:
    explicit Decoder(AVCodecID id) {
        const AVCodec* codec = avcodec_find_decoder(id);
        context_.reset(avcodec_alloc_context3(codec));
        if (codec == nullptr || !context_ || avcodec_open2(context_.get(), codec, nullptr) < 0) {
            context_.reset();
        }
    }
    bool ok() const { return context_ != nullptr; }

    // Every picture the packets yield, in order; the stream is flushed at the end.
    std::vector<DecodedPicture> decode(const std::vector<platform::codec::EncodedFrame>& frames) {
        std::vector<DecodedPicture> pictures;
        for (const auto& frame : frames) {
            AVPacket* packet = av_packet_alloc();
            av_new_packet(packet, static_cast<int>(frame.data.size()));
            std::copy(frame.data.begin(), frame.data.end(), packet->data);
            avcodec_send_packet(context_.get(), packet);
            av_packet_free(&packet);
            receive(pictures);
        }
        avcodec_send_packet(context_.get(), nullptr);
        receive(pictures);
        return pictures;
    }

    // One access unit of a live stream, decoded on top of the ones before it
    // as a browser does; the pictures it yields now. The stream stays open.
    std::vector<DecodedPicture> decode_in_order(const std::vector<std::uint8_t>& access_unit) {
        std::vector<DecodedPicture> pictures;
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, static_cast<int>(access_unit.size()));
        std::copy(access_unit.begin(), access_unit.end(), packet->data);
        avcodec_send_packet(context_.get(), packet);
        av_packet_free(&packet);
        receive(pictures);
        return pictures;
    }

private:
    void receive(std::vector<DecodedPicture>& pictures) {
        AVFrame* frame = av_frame_alloc();
        while (avcodec_receive_frame(context_.get(), frame) == 0) {
            DecodedPicture picture;
            picture.width = frame->width;
            picture.height = frame->height;
            // swscale writes packed rows in vector-sized steps: a width whose
            // row is not a multiple of them runs past the last row's end, so
            // the buffer carries slack beyond the picture.
            picture.rgb.resize(static_cast<std::size_t>(frame->width) * frame->height * 3 + 64);
            SwsContext* scaler =
                sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                               frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(scaler, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
            std::uint8_t* planes[1] = {picture.rgb.data()};
            int strides[1] = {frame->width * 3};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            sws_freeContext(scaler);
            pictures.push_back(std::move(picture));
        }
        av_frame_free(&frame);
    }

    struct Freer {
        void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    };
    std::unique_ptr<AVCodecContext, Freer> context_;
};

inline platform::codec::CpuFrame solid_bgra(std::uint32_t width, std::uint32_t height, Rgb colour) {
    platform::codec::CpuFrame frame;
    frame.format = platform::codec::CpuPixelFormat::bgra;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
        frame.pixels[i] = static_cast<std::uint8_t>(colour.b);
        frame.pixels[i + 1] = static_cast<std::uint8_t>(colour.g);
        frame.pixels[i + 2] = static_cast<std::uint8_t>(colour.r);
        frame.pixels[i + 3] = 255;
    }
    return frame;
}

}  // namespace codec_test
