// A decoded clip picture from the file to a texture a layer can draw, the
// way the frame loop takes it, on the engine's GL device: the decoder's
// Y'CbCr planes uploaded and converted to BGRA8 on the GPU, beside the CPU
// conversion to RGBA8, the textures' own byte order (the path every other
// layout, and every clip on a software rasteriser, takes) uploaded as is. Each picture is decoded, uploaded and waited for (the GPU finishes it)
// before the next, so the GPU's work is inside the timing on both sides.
//
// Per clip (1080p ProRes 422 10-bit, 1080p H.264 4:2:0): milliseconds of
// wall time and of process CPU (decoder, conversion and llvmpipe threads) per
// picture for each side, and GPU path ÷ CPU path as the median of the rounds'
// ratios, the sides alternating and each going first in turn.
// OV_UPLOAD_ROUNDS sets the rounds per side (default 5).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_clips.hpp"
#include "metal_engine/metal_device.hpp"
#include "metal_engine/video/video_frame.hpp"
#include "metal_engine/video_upload.hpp"
#include "platform/av/video_reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using platform::av::PictureFormat;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Round {
    int pictures = 0;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    bool planes_handed_over = false;
    std::string error;
    double wall_ms() const { return pictures > 0 ? seconds * 1000.0 / pictures : 0.0; }
    double cpu_ms() const { return pictures > 0 ? cpu_seconds * 1000.0 / pictures : 0.0; }
};

Round run_side(metal_engine::MetalDevice& device, const std::shared_ptr<metal_engine::MetalDevice>& shared,
               const std::filesystem::path& path, PictureFormat output) {
    Round round;
    const double cpu_before = cpu_seconds();
    const auto started = Clock::now();
    auto reader = platform::av::VideoReader::open({path, output, 0.0, 0.0});
    if (!reader) {
        round.error = reader.error();
        return round;
    }
    metal_engine::PictureUploader uploader(shared);
    while (auto decoded = (*reader)->pull_next()) {
        round.planes_handed_over = decoded->picture.is_planar_yuv();
        auto frame = metal_engine::video::VideoFrame::from_picture(std::move(decoded->picture), decoded->pts_secs);
        if (!frame) continue;
        auto uploaded = uploader.upload(*frame);
        if (!uploaded) {
            round.error = uploaded.error();
            return round;
        }
        device.device().finish();
        ++round.pictures;
    }
    round.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    round.cpu_seconds = cpu_seconds() - cpu_before;
    return round;
}

void upload_clip(benchmark::State& state, const char* label, const std::filesystem::path& path) {
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    auto device = metal_engine::MetalDevice::create();
    if (!device) {
        state.SkipWithError(device.error().c_str());
        return;
    }
    const int rounds = bench_clips::env_count("OV_UPLOAD_ROUNDS", 5);
    // Untimed: the file into the page cache, shaders compiled.
    run_side(**device, *device, path, PictureFormat::PlanarYuv);
    run_side(**device, *device, path, PictureFormat::Rgba8);
    std::vector<double> wall_ratios;
    std::vector<double> cpu_ratios;
    Round gpu_total;
    Round cpu_total;
    bool handed_over = true;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            Round gpu_path;
            Round cpu_path;
            if (round % 2 == 0) {
                gpu_path = run_side(**device, *device, path, PictureFormat::PlanarYuv);
                cpu_path = run_side(**device, *device, path, PictureFormat::Rgba8);
            } else {
                cpu_path = run_side(**device, *device, path, PictureFormat::Rgba8);
                gpu_path = run_side(**device, *device, path, PictureFormat::PlanarYuv);
            }
            if (!gpu_path.error.empty() || !cpu_path.error.empty()) {
                state.SkipWithError((gpu_path.error + cpu_path.error).c_str());
                return;
            }
            handed_over = handed_over && gpu_path.planes_handed_over;
            wall_ratios.push_back(gpu_path.wall_ms() / cpu_path.wall_ms());
            cpu_ratios.push_back(gpu_path.cpu_ms() / cpu_path.cpu_ms());
            for (auto [total, side] : {std::pair{&gpu_total, &gpu_path}, std::pair{&cpu_total, &cpu_path}}) {
                total->pictures += side->pictures;
                total->seconds += side->seconds;
                total->cpu_seconds += side->cpu_seconds;
            }
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("[Upload] %s, %d rounds per side%s:\n", label, rounds,
                handed_over ? "" : " (the decoder's planes were NOT handed over)");
    std::printf("  GPU conversion: %.2f ms/picture wall, %.2f CPU ms/picture\n", gpu_total.wall_ms(), gpu_total.cpu_ms());
    std::printf("  CPU conversion: %.2f ms/picture wall, %.2f CPU ms/picture\n", cpu_total.wall_ms(), cpu_total.cpu_ms());
    std::printf("  GPU ÷ CPU (median of rounds): wall %.3f, CPU %.3f\n", median(wall_ratios), median(cpu_ratios));
    state.counters["wall_ratio"] = median(wall_ratios);
    state.counters["cpu_ratio"] = median(cpu_ratios);
}

void BM_ProRes422Upload1080p(benchmark::State& state) {
    upload_clip(state, "1080p ProRes 422 10-bit",
                bench_clips::prores_1080p());
}
void BM_H264Upload1080p(benchmark::State& state) {
    upload_clip(state, "1080p H.264 4:2:0",
                bench_clips::h264_1080p());
}

}  // namespace

BENCHMARK(BM_ProRes422Upload1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_H264Upload1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
