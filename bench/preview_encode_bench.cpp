// Preview encoding, the engine's encoder beside libx264 driven directly
// through libavcodec the way `ffmpeg -c:v libx264 -preset ultrafast -tune
// zerolatency` drives it, on the same BGRA frames at a preview's size.
//
// Both sides run in this process, so neither pays for a process start or a
// file read; rounds alternate (engine, reference, engine, ...) so the load
// other programs put on the machine falls on both. The engine side uses the
// preview streams' own settings: their bit rate for the size and their
// key-frame interval. The figure to read is the counter `cpu_ratio`: the
// engine's CPU time per frame over the reference's.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_state/previews.hpp"
#include "frame_loop/main_preview_streams.hpp"
#include "platform/codec/video_encoder.hpp"

namespace {

constexpr int kFrames = 90;
constexpr std::uint32_t kFps = 30;
constexpr int kRounds = 3;

// A moving gradient, so consecutive frames differ as live pictures do.
std::vector<platform::codec::CpuFrame> make_frames(std::uint32_t width, std::uint32_t height) {
    std::vector<platform::codec::CpuFrame> frames;
    for (int n = 0; n < kFrames; ++n) {
        platform::codec::CpuFrame frame{platform::codec::CpuPixelFormat::bgra, width, height, {}};
        frame.pixels.resize(std::size_t{width} * height * 4);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* pixel = &frame.pixels[(std::size_t{y} * width + x) * 4];
                pixel[0] = static_cast<std::uint8_t>(x + n * 4);
                pixel[1] = static_cast<std::uint8_t>(y + n * 2);
                pixel[2] = static_cast<std::uint8_t>((x + y) / 4);
                pixel[3] = 255;
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Every thread of the process: the engine's encoder works on its own worker.
double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Round {
    double cpu_seconds = 0;
    std::size_t bytes = 0;
    std::size_t frames = 0;
    std::size_t keyframes = 0;
};

// The engine's preview encoder, fed as the frame loop feeds it: one frame at
// a time, real-time mode, each waited for so none is dropped.
Round engine_round(const std::vector<platform::codec::CpuFrame>& frames, std::string& error) {
    const std::uint32_t width = frames.front().width;
    const std::uint32_t height = frames.front().height;
    platform::codec::AVAssetWriterEncoderConfig config;
    config.width = width;
    config.height = height;
    config.bitrate = engine::preview_h264_bitrate(width, height);
    config.fps = kFps;
    config.keyframe_interval = engine::preview_keyframe_interval_for_screen("main");
    config.codec = platform::codec::VideoCodec::H264;
    config.realtime = true;
    auto encoder = platform::codec::AVAssetWriterEncoder::create(config);
    if (!encoder) {
        error = encoder.error();
        return {};
    }
    Round round;
    const double before = process_cpu_seconds();
    for (const auto& frame : frames) {
        (void)(*encoder)->encode_frame(frame);
        (*encoder)->wait_for_completion();
    }
    round.cpu_seconds = process_cpu_seconds() - before;
    for (const auto& packet : (*encoder)->get_encoded_frames()) {
        round.bytes += packet.data.size();
        ++round.frames;
        round.keyframes += packet.keyframe ? 1 : 0;
    }
    return round;
}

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

// What the ffmpeg command does with raw BGRA frames: convert to 4:2:0 with
// swscale's default (bicubic) flags and encode with libx264 ultrafast,
// zerolatency, its own rate control, key-frame interval and threads.
Round reference_round(const std::vector<platform::codec::CpuFrame>& frames, std::string& error) {
    const int width = static_cast<int>(frames.front().width);
    const int height = static_cast<int>(frames.front().height);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        error = "libx264 is not available";
        return {};
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, static_cast<int>(kFps)};
    context->framerate = AVRational{static_cast<int>(kFps), 1};
    context->thread_count = 0;  // ffmpeg's "auto"
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        error = "libx264 did not open";
        return {};
    }
    std::unique_ptr<AVFrame, FrameFree> picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    av_frame_get_buffer(picture.get(), 0);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                                                  nullptr, nullptr));
    Round round;
    const auto collect = [&] {
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            round.bytes += static_cast<std::size_t>(packet->size);
            ++round.frames;
            round.keyframes += (packet->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 0;
            av_packet_unref(packet.get());
        }
    };
    const double before = process_cpu_seconds();
    std::int64_t pts = 0;
    for (const auto& frame : frames) {
        av_frame_make_writable(picture.get());
        const std::uint8_t* planes[1] = {frame.pixels.data()};
        const int strides[1] = {width * 4};
        sws_scale(scaler.get(), planes, strides, 0, height, picture->data, picture->linesize);
        picture->pts = pts++;
        avcodec_send_frame(context.get(), picture.get());
        collect();
    }
    avcodec_send_frame(context.get(), nullptr);
    collect();
    round.cpu_seconds = process_cpu_seconds() - before;
    return round;
}

double kbit_per_second(const Round& round) {
    return round.frames == 0 ? 0.0
                             : static_cast<double>(round.bytes) * 8.0 * kFps / static_cast<double>(round.frames) / 1000.0;
}

void BM_PreviewEncodeBesideX264(benchmark::State& state) {
    // libx264's per-stream summaries would bury the table.
    av_log_set_level(AV_LOG_ERROR);
    const auto frames =
        make_frames(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    Round engine_total;
    Round reference_total;
    std::string error;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && error.empty(); ++round) {
            const Round engine_side = engine_round(frames, error);
            const Round reference_side = reference_round(frames, error);
            for (auto [total, part] : {std::pair{&engine_total, &engine_side}, std::pair{&reference_total, &reference_side}}) {
                total->cpu_seconds += part->cpu_seconds;
                total->bytes += part->bytes;
                total->frames += part->frames;
                total->keyframes += part->keyframes;
            }
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    if (engine_total.frames == 0 || reference_total.frames == 0) {
        state.SkipWithError("no frames came out");
        return;
    }
    const double engine_ms = 1000.0 * engine_total.cpu_seconds / static_cast<double>(engine_total.frames);
    const double reference_ms = 1000.0 * reference_total.cpu_seconds / static_cast<double>(reference_total.frames);
    state.counters["engine_cpu_ms_per_frame"] = engine_ms;
    state.counters["x264_cpu_ms_per_frame"] = reference_ms;
    state.counters["cpu_ratio"] = engine_ms / reference_ms;
    state.counters["engine_kbit_s"] = kbit_per_second(engine_total);
    state.counters["x264_kbit_s"] = kbit_per_second(reference_total);
    state.counters["engine_keyframes"] = static_cast<double>(engine_total.keyframes);
    state.counters["x264_keyframes"] = static_cast<double>(reference_total.keyframes);
    state.SetItemsProcessed(static_cast<std::int64_t>(engine_total.frames));
}
// The main preview of a 1080p composition and of a 4K one.
BENCHMARK(BM_PreviewEncodeBesideX264)
    ->Args({960, 540})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
