// Decodes a 1080p ProRes 422 and a 1080p H.264 clip through the clip
// decoder's frame source to the BGRA CPU frames the render thread uploads,
// beside the FFmpeg libraries decoding the same file to the same BGRA in this
// process (no process start-up in either timing). The two sides alternate
// rounds so machine load falls on both; the file is read once untimed first
// so both find it in the page cache.
//
// Per clip: frames per second and CPU milliseconds per frame of each side
// over all rounds, and engine ÷ reference for the rate (1 means the engine
// decodes as fast as the bare libraries) as the median of the rounds' ratios,
// since a burst of load from other work can fall on one side of one round.
// OV_DECODE_ROUNDS sets the rounds per side (default 5).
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
#include "libav_bgra_decoder.hpp"
#include "metal_engine/video/fallback_video_reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Tally {
    std::int64_t frames = 0;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    std::string error;

    double fps() const { return seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0; }
    void add(const Tally& round) {
        frames += round.frames;
        seconds += round.seconds;
        cpu_seconds += round.cpu_seconds;
        if (error.empty()) error = round.error;
    }
    double cpu_ms_per_frame() const { return frames > 0 ? cpu_seconds * 1000.0 / static_cast<double>(frames) : 0.0; }
};

// Times `decode_all` (returns the frames it decoded) into `tally`.
template <typename Decode>
void timed(Tally& tally, Decode decode_all) {
    const double cpu_before = cpu_seconds();
    const auto started = Clock::now();
    tally.frames += decode_all();
    tally.seconds += std::chrono::duration<double>(Clock::now() - started).count();
    tally.cpu_seconds += cpu_seconds() - cpu_before;
}

std::int64_t engine_round(const std::filesystem::path& path, Tally& tally) {
    metal_engine::video::VideoOutputFormat format{metal_engine::video::VideoSwitches{}};
    auto reader = metal_engine::video::FallbackAssetVideoReader::create(format, path, true, 0.0, 4.0);
    if (!reader) {
        tally.error = "the engine's reader could not open the clip";
        return 0;
    }
    std::int64_t frames = 0;
    while (auto frame = reader->pull_next_frame(0.0)) {
        benchmark::DoNotOptimize(frame->picture().planes[0].data);
        ++frames;
    }
    return frames;
}

std::int64_t reference_round(const std::filesystem::path& path, Tally& tally, std::vector<std::uint8_t>& bgra) {
    auto decoder = bench_support::LibavBgraDecoder::open(path, tally.error);
    if (!decoder) return 0;
    std::int64_t frames = 0;
    while (decoder->next(bgra)) {
        benchmark::DoNotOptimize(bgra.data());
        ++frames;
    }
    return frames;
}

void decode_clip(benchmark::State& state, const std::filesystem::path& path) {
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const int rounds = bench_clips::env_count("OV_DECODE_ROUNDS", 5);
    Tally engine;
    Tally reference;
    std::vector<std::uint8_t> bgra;
    // Untimed: the file into the page cache, the decoders' first set-up.
    Tally warm_up;
    engine_round(path, warm_up);
    reference_round(path, warm_up, bgra);
    std::vector<double> round_ratios;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            Tally engine_round_tally;
            Tally reference_round_tally;
            // Each side goes first in every other round.
            const auto engine_side = [&] {
                timed(engine_round_tally, [&] { return engine_round(path, engine_round_tally); });
            };
            const auto reference_side = [&] {
                timed(reference_round_tally, [&] { return reference_round(path, reference_round_tally, bgra); });
            };
            if (round % 2 == 0) {
                engine_side();
                reference_side();
            } else {
                reference_side();
                engine_side();
            }
            if (reference_round_tally.fps() > 0.0) {
                round_ratios.push_back(engine_round_tally.fps() / reference_round_tally.fps());
            }
            engine.add(engine_round_tally);
            reference.add(reference_round_tally);
        }
    }
    if (!engine.error.empty() || !reference.error.empty()) {
        state.SkipWithError((engine.error + " " + reference.error).c_str());
        return;
    }
    std::sort(round_ratios.begin(), round_ratios.end());
    const double ratio = round_ratios.empty() ? 0.0 : round_ratios[round_ratios.size() / 2];
    state.counters["fps"] = engine.fps();
    state.counters["reference_fps"] = reference.fps();
    state.counters["ratio"] = ratio;
    state.counters["cpu_ms_per_frame"] = engine.cpu_ms_per_frame();
    state.counters["reference_cpu_ms_per_frame"] = reference.cpu_ms_per_frame();
    std::printf("%s to BGRA: engine %.1f fps (%.1f CPU ms/frame, %lld frames), libraries in process %.1f fps "
                "(%.1f CPU ms/frame, %lld frames), median ratio of %zu rounds %.2f (%.2f..%.2f)\n",
                path.filename().c_str(), engine.fps(), engine.cpu_ms_per_frame(),
                static_cast<long long>(engine.frames), reference.fps(), reference.cpu_ms_per_frame(),
                static_cast<long long>(reference.frames), round_ratios.size(), ratio,
                round_ratios.empty() ? 0.0 : round_ratios.front(), round_ratios.empty() ? 0.0 : round_ratios.back());
    std::fflush(stdout);
}

void BM_DecodeProRes1080p(benchmark::State& state) { decode_clip(state, bench_clips::prores_1080p()); }
void BM_DecodeH264_1080p(benchmark::State& state) { decode_clip(state, bench_clips::h264_1080p()); }

BENCHMARK(BM_DecodeProRes1080p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DecodeH264_1080p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
