// CPU time of five seconds of reverse play of a 1080p ProRes clip through the
// playback loop (chunk decoding on the decoder thread and its prefetch
// workers, frames taken as a 250 Hz renderer takes them), beside
// `ffmpeg -i clip -t 5 -f null -` decoding five seconds of the same clip
// forward, in the same run. Prints engine ÷ reference; the aim is 1.5 or less
// (reverse play decodes each run of frames from a key frame, forward decoding
// once).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_clips.hpp"
#include "metal_engine/video/video_decoder.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPlaySecs = 5.0;

double seconds_of(const timeval& user, const timeval& system) {
    return static_cast<double>(user.tv_sec + system.tv_sec) + static_cast<double>(user.tv_usec + system.tv_usec) / 1e6;
}

double process_cpu_secs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds_of(usage.ru_utime, usage.ru_stime);
}

// Eight seconds of 1080p ProRes 422 at 25 fps: five of reverse play from 7.5 s fit.
std::filesystem::path prores_1080p_8s() {
    const std::filesystem::path target = test_clips::cache_folder() / "bench_prores_1080p_8s.mov";
    if (std::filesystem::exists(target)) return target;
    const std::filesystem::path partial = test_clips::cache_folder() / "partial-bench_prores_1080p_8s.mov";
    if (!test_clips::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                          "testsrc2=s=1920x1080:r=25:d=8", "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt",
                          "yuv422p10le", "-f", "mov", partial.string()})) {
        return {};
    }
    std::filesystem::rename(partial, target);
    return target;
}

struct Measured {
    double cpu_secs = 0.0;
    std::size_t frames = 0;
    std::string error;
};

Measured reverse_play(const std::filesystem::path& path) {
    Measured measured;
    metal_engine::video::DecoderThreads threads;
    auto decoder =
        metal_engine::video::MetalVideoDecoder::new_with_hints(threads, path, std::nullopt, std::nullopt, std::nullopt);
    if (!decoder) {
        measured.error = decoder.error();
        return measured;
    }
    metal_engine::video::MetalVideoDecoder& clip = **decoder;
    const auto opened_until = Clock::now() + std::chrono::seconds(10);
    while (!clip.is_prores_source() && Clock::now() < opened_until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clip.set_playback_mode(metal_engine::video::PlaybackMode::Hold);
    clip.seek(7.5);
    clip.set_direction(-1);
    const double cpu_before = process_cpu_secs();
    clip.play();
    const auto until = Clock::now() + std::chrono::duration<double>(kPlaySecs);
    while (Clock::now() < until) {
        if (clip.get_current_frame()) ++measured.frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    measured.cpu_secs = process_cpu_secs() - cpu_before;
    return measured;
}

Measured ffmpeg_forward(const std::filesystem::path& path) {
    Measured measured;
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path.string(),
                                     "-t", "5", "-f", "null", "-"};
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) {
        measured.error = "ffmpeg not found";
        return measured;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    measured.cpu_secs = seconds_of(usage.ru_utime, usage.ru_stime);
    measured.frames = 125;
    return measured;
}

void BM_ReversePlayCpuBesideFfmpegForward(benchmark::State& state) {
    const auto path = prores_1080p_8s();
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    // Read once untimed so both sides find the file in the page cache.
    (void)ffmpeg_forward(path);
    for (auto _ : state) {
        const Measured reference = ffmpeg_forward(path);
        const Measured engine = reverse_play(path);
        if (!engine.error.empty() || !reference.error.empty()) {
            state.SkipWithError((engine.error + reference.error).c_str());
            return;
        }
        state.counters["engine_cpu_s"] = engine.cpu_secs;
        state.counters["ffmpeg_cpu_s"] = reference.cpu_secs;
        state.counters["frames_taken"] = static_cast<double>(engine.frames);
        const double ratio = reference.cpu_secs > 0.0 ? engine.cpu_secs / reference.cpu_secs : 0.0;
        state.counters["engine_per_ffmpeg"] = ratio;
        std::printf("reverse play of 5 s of 1080p ProRes: %.3f s CPU (%zu frames taken); ffmpeg forward decode of "
                    "the same 5 s: %.3f s CPU; engine / reference: %.2f (aim: 1.5 or less)\n",
                    engine.cpu_secs, engine.frames, reference.cpu_secs, ratio);
    }
}
BENCHMARK(BM_ReversePlayCpuBesideFfmpegForward)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
