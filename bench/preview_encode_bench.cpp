// Preview encoding of 720p30 BGRA frames: the CPU time per frame the
// encoder spends (conversion and libx264, on its worker), beside the
// command-line reference `ffmpeg -c:v libx264 -preset ultrafast -tune
// zerolatency` encoding the same frames. Reported as counters in ms/frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codec/video_encoder.hpp"

extern char** environ;

namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr int kFrames = 120;

// A moving gradient, so consecutive frames differ as live pictures do.
std::vector<platform::codec::CpuFrame> make_frames() {
    std::vector<platform::codec::CpuFrame> frames;
    for (int n = 0; n < kFrames; ++n) {
        platform::codec::CpuFrame frame{platform::codec::CpuPixelFormat::bgra, kWidth, kHeight, {}};
        frame.pixels.resize(std::size_t{kWidth} * kHeight * 4);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                std::uint8_t* pixel = &frame.pixels[(std::size_t{y} * kWidth + x) * 4];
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

double cpu_seconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_PreviewEncoder720p30(benchmark::State& state) {
    const auto frames = make_frames();
    // Real-time mode, as the previews run; each frame is waited for so none
    // is dropped and every one is counted.
    platform::codec::AVAssetWriterEncoderConfig config{kWidth, kHeight, 4'000'000, 30, 30,
                                                       platform::codec::VideoCodec::H264, true, false};
    double cpu = 0;
    std::int64_t encoded = 0;
    for (auto _ : state) {
        auto encoder = platform::codec::AVAssetWriterEncoder::create(config);
        if (!encoder) {
            state.SkipWithError(encoder.error().c_str());
            return;
        }
        const double before = cpu_seconds(RUSAGE_SELF);
        for (const auto& frame : frames) {
            (void)(*encoder)->encode_frame(frame);
            (*encoder)->wait_for_completion();
        }
        cpu += cpu_seconds(RUSAGE_SELF) - before;
        encoded += static_cast<std::int64_t>((*encoder)->get_encoded_frames().size());
    }
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / static_cast<double>(encoded);
    state.SetItemsProcessed(encoded);
}
BENCHMARK(BM_PreviewEncoder720p30)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfmpegReference720p30(benchmark::State& state) {
    const auto frames = make_frames();
    const auto raw = std::filesystem::temp_directory_path() / "orvane-bench-720p30.bgra";
    {
        std::ofstream out(raw, std::ios::binary);
        for (const auto& frame : frames) {
            out.write(reinterpret_cast<const char*>(frame.pixels.data()), static_cast<std::streamsize>(frame.pixels.size()));
        }
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-r", "30",
                                  "-i", raw.string(), "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
                                  "-f", "null", "-"};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    double cpu = 0;
    std::int64_t encoded = 0;
    for (auto _ : state) {
        const double before = cpu_seconds(RUSAGE_CHILDREN);
        pid_t child = 0;
        if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, args.data(), environ) != 0) {
            state.SkipWithError("ffmpeg is not installed");
            break;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        cpu += cpu_seconds(RUSAGE_CHILDREN) - before;
        encoded += kFrames;
    }
    std::filesystem::remove(raw);
    if (encoded > 0) {
        // Includes ffmpeg's own start-up and reading the file: an upper bound.
        state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / static_cast<double>(encoded);
        state.SetItemsProcessed(encoded);
    }
}
BENCHMARK(BM_FfmpegReference720p30)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
