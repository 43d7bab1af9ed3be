// Decodes a 1080p ProRes 422 and a 1080p H.264 clip through the clip
// decoder's frame source to the BGRA CPU frames the render thread uploads,
// and prints frames per second beside `ffmpeg -i clip -f null -` on the same
// clip, as a ratio (ours ÷ ffmpeg's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "metal_engine/video/fallback_video_reader.hpp"
#include "platform/av/test_clips.hpp"

namespace {

constexpr int kFrames = 100;  // 4 s at 25 fps

std::filesystem::path clip(const std::string& name, const std::vector<std::string>& encode) {
    const std::filesystem::path target = test_clips::cache_folder() / name;
    if (std::filesystem::exists(target)) return target;
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                     "-i", "testsrc2=s=1920x1080:r=25:d=4"};
    argv.insert(argv.end(), encode.begin(), encode.end());
    const std::filesystem::path partial = test_clips::cache_folder() / ("partial-" + name);
    argv.push_back(partial.string());
    if (!test_clips::run(argv)) return {};
    std::filesystem::rename(partial, target);
    return target;
}

std::filesystem::path prores_1080p() {
    return clip("bench_prores_1080p.mov", {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"});
}
std::filesystem::path h264_1080p() {
    return clip("bench_h264_1080p.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

double ffmpeg_fps(const std::filesystem::path& path) {
    const auto started = std::chrono::steady_clock::now();
    const bool ok = test_clips::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path.string(),
                                     "-f", "null", "-"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return ok && seconds > 0.0 ? kFrames / seconds : 0.0;
}

void decode_clip(benchmark::State& state, const std::filesystem::path& path) {
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    std::int64_t frames = 0;
    double seconds = 0.0;
    metal_engine::video::VideoOutputFormat format{metal_engine::video::VideoSwitches{}};
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto reader = metal_engine::video::FallbackAssetVideoReader::create(format, path, true, 0.0, 4.0);
        if (!reader) {
            state.SkipWithError("reader could not open the clip");
            return;
        }
        while (auto frame = reader->pull_next_frame(0.0)) {
            benchmark::DoNotOptimize(frame->picture().planes[0].data);
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    const double ours = frames / seconds;
    const double reference = ffmpeg_fps(path);
    state.counters["fps"] = ours;
    state.counters["ffmpeg_fps"] = reference;
    state.counters["ratio"] = reference > 0.0 ? ours / reference : 0.0;
    std::printf("%s: %.1f fps (to BGRA frames), ffmpeg -f null %.1f fps, ratio %.2f\n", path.filename().c_str(), ours,
                reference, reference > 0.0 ? ours / reference : 0.0);
}

void BM_DecodeProRes1080p(benchmark::State& state) { decode_clip(state, prores_1080p()); }
void BM_DecodeH264_1080p(benchmark::State& state) { decode_clip(state, h264_1080p()); }

BENCHMARK(BM_DecodeProRes1080p)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DecodeH264_1080p)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
