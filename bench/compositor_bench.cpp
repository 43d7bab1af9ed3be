// Four 1920x1080 layers with alpha and a blend mode through the layer
// compositor, beside the same overlay chain in ffmpeg on this machine.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "metal_engine/metal_compositor.hpp"

extern char** environ;

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr int kFfmpegFrames = 60;

// Frames per second of ffmpeg compositing four 1080p sources with alpha
// (three overlays, the last in screen blend); 0 when ffmpeg is missing.
double ffmpeg_fps() {
    const std::string frames = std::to_string(kFfmpegFrames);
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"};
    for (const char* colour : {"blue", "red@0.5", "green@0.5", "white@0.5"}) {
        args.insert(args.end(), {"-f", "lavfi", "-i", std::string("color=c=") + colour + ":s=1920x1080:r=60,format=rgba"});
    }
    args.insert(args.end(), {"-filter_complex",
                             "[0][1]overlay=format=auto[a];[a][2]overlay=format=auto[b];"
                             "[b][3]blend=all_mode=screen:all_opacity=0.5",
                             "-frames:v", frames, "-f", "null", "-"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return 0.0;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0.0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return kFfmpegFrames / seconds;
}

void BM_CompositeFourLayers1080p(benchmark::State& state) {
    auto device = metal_engine::MetalDevice::create();
    if (!device) {
        state.SkipWithError(device.error().c_str());
        return;
    }
    auto compositor = metal_engine::MetalCompositor::create(*device, kWidth, kHeight);
    if (!compositor) {
        state.SkipWithError(compositor.error().c_str());
        return;
    }
    std::vector<metal_engine::CompositorLayer> layers(4);
    layers[0].content = metal_engine::content::Solid{{0, 0, 1, 1}};
    layers[1].content = metal_engine::content::Solid{{1, 0, 0, 1}};
    layers[1].opacity = 0.5f;
    layers[2].content = metal_engine::content::Solid{{0, 1, 0, 1}};
    layers[2].opacity = 0.5f;
    layers[3].content = metal_engine::content::Solid{{1, 1, 1, 1}};
    layers[3].opacity = 0.5f;
    layers[3].blend_mode = metal_engine::BlendMode::Screen;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto done = (*compositor)->composite(layers, 0.0f);
        benchmark::DoNotOptimize(done);
        (*device)->device().finish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const double our_fps = state.iterations() / std::max(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1e-9);
    static const double reference_fps = ffmpeg_fps();
    state.counters["ffmpeg_fps"] = reference_fps;
    // Above 1: the compositor is faster than ffmpeg's CPU overlay chain.
    state.counters["ratio_vs_ffmpeg"] = reference_fps > 0.0 ? our_fps / reference_fps : 0.0;
    state.SetLabel((*device)->device().renderer_name());
}
BENCHMARK(BM_CompositeFourLayers1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
