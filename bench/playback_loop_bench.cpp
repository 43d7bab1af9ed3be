// CPU time the playback loop spends per second of a 1080p H.264 clip played
// in real time (decoder thread, player thread and frame hand-over, frames
// taken as the renderer takes them), beside `ffmpeg -re -i clip -f null -`
// playing the same clip for the same time.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "metal_engine/video/video_decoder.hpp"
#include "platform/av/test_clips.hpp"

extern char** environ;

namespace {

constexpr double kPlaySecs = 2.0;

std::filesystem::path h264_1080p() {
    const std::filesystem::path target = test_clips::cache_folder() / "bench_h264_1080p_30fps.mp4";
    if (std::filesystem::exists(target)) return target;
    const std::filesystem::path partial = test_clips::cache_folder() / "partial-bench_h264_1080p_30fps.mp4";
    if (!test_clips::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                          "testsrc2=s=1920x1080:r=30:d=4", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                          "yuv420p", "-f", "mp4", partial.string()})) {
        return {};
    }
    std::filesystem::rename(partial, target);
    return target;
}

double process_cpu_secs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_PlaybackLoopCpuPerPlayedSecond(benchmark::State& state) {
    const auto path = h264_1080p();
    metal_engine::video::DecoderThreads threads;
    for (auto _ : state) {
        auto decoder =
            metal_engine::video::MetalVideoDecoder::new_with_hints(threads, path, std::nullopt, std::nullopt, std::nullopt);
        if (!decoder) {
            state.SkipWithError(decoder.error().c_str());
            return;
        }
        const double cpu_before = process_cpu_secs();
        (*decoder)->play();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPlaySecs);
        std::size_t frames = 0;
        while (std::chrono::steady_clock::now() < until) {
            if ((*decoder)->get_current_frame()) ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));  // a 250 Hz renderer
        }
        state.counters["cpu_s_per_played_s"] = (process_cpu_secs() - cpu_before) / kPlaySecs;
        state.counters["frames_taken"] = static_cast<double>(frames);
    }
}
BENCHMARK(BM_PlaybackLoopCpuPerPlayedSecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FfmpegRealTimeCpuPerPlayedSecond(benchmark::State& state) {
    const auto path = h264_1080p();
    const std::string seconds = std::to_string(kPlaySecs);
    for (auto _ : state) {
        std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-i",
                                         path.string(), "-t", seconds, "-f", "null", "-"};
        std::vector<char*> raw;
        for (std::string& arg : argv) raw.push_back(arg.data());
        raw.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) {
            state.SkipWithError("ffmpeg not found");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        state.counters["cpu_s_per_played_s"] = cpu / kPlaySecs;
    }
}
BENCHMARK(BM_FfmpegRealTimeCpuPerPlayedSecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

