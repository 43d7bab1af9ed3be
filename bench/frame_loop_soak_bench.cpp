// Soak of the engine's frame loop: the real engine binary, headless, at
// 1920x1080 and 60 fps with four layers on program (two clips, a solid and a
// text) for a fixed time, two minutes by default (OV_SOAK_SECONDS=600 for a
// ten-minute soak). It measures what the engine reports over that whole
// time, however slowly it comes: the frames it rendered and the frames it
// owed but skipped, its render time per frame and slow frames, how often
// telemetry arrived and the longest silence, its CPU share and its resident
// memory at the start and at the end. Only the engine ending cuts it short.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "engine_session.hpp"
#include "platform/av/test_clips.hpp"
#include "process_status.hpp"
#include "telemetry_watch.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr double kTargetFps = 60.0;

std::chrono::seconds soak_duration() {
    if (const char* value = std::getenv("OV_SOAK_SECONDS")) {
        const long seconds = std::strtol(value, nullptr, 10);
        if (seconds > 0) return std::chrono::seconds(seconds);
    }
    return std::chrono::minutes(2);
}

bool show_four_layers(bench_support::EngineSession& engine) {
    for (const char* clip : {"clip_a", "clip_b"}) {
        if (!engine.ok({{"cmd", "video.load"}, {"video_id", clip},
                        {"path", (engine.media() / (std::string(clip) + ".mp4")).string()}}) ||
            !engine.ok({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                        {"source", {{"type", "video"}, {"video_id", clip}}}})) {
            return false;
        }
    }
    return engine.ok({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                      {"source", {{"type", "solid"}, {"color", {0.1, 0.2, 0.3, 0.5}}}}}) &&
           engine.ok({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                      {"source", {{"type", "text"}, {"text", "Soak"}, {"font_family", "DejaVu Sans"},
                                  {"font_size", 96.0}, {"font_weight", "bold"},
                                  {"text_color", {1.0, 1.0, 1.0, 1.0}}, {"background_color", {0.0, 0.0, 0.0, 0.0}},
                                  {"alignment", "center"}, {"line_spacing", 1.0}, {"padding", 0.0}}}}) &&
           engine.ok({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}});
}

void BM_FrameLoopSoak(benchmark::State& bench_state) {
    for (auto _ : bench_state) {
        std::string error;
        auto engine = bench_support::EngineSession::start(kTargetFps, 1920, 1080, error, [](const fs::path& media) {
            fs::copy_file(test_clips::h264_long(), media / "clip_a.mp4");
            fs::copy_file(test_clips::h264(), media / "clip_b.mp4");
        });
        if (!engine) {
            bench_state.SkipWithError(error.c_str());
            return;
        }
        if (!show_four_layers(*engine)) {
            bench_state.SkipWithError("the engine did not take the layers");
            return;
        }
        // Let the clips load and the loop settle before measuring.
        (void)bench_support::watch_telemetry(engine->events(), 5s);
        const long rss_start = bench_support::resident_kib(engine->pid());
        const double cpu_start = bench_support::cpu_seconds(engine->pid());

        const auto soak = bench_support::watch_telemetry(engine->events(), soak_duration());
        const double cpu_percent =
            soak.seconds > 0.0 ? (bench_support::cpu_seconds(engine->pid()) - cpu_start) * 100.0 / soak.seconds : 0.0;
        const long rss_end = bench_support::resident_kib(engine->pid());
        if (soak.closed || !engine->running()) {
            bench_state.SkipWithError("the engine ended during the soak");
        }
        const double skipped_percent = soak.owed_frames() > 0.0 ? soak.skipped_frames() * 100.0 / soak.owed_frames() : 0.0;
        std::printf("[Soak] %.0f s at %.0f fps asked: %.0f frames rendered (%.2f fps), %.0f skipped of %.0f owed "
                    "(%.1f %%); render %.1f ms/frame, %llu slow frames; %llu telemetry events, longest gap %.2f s; "
                    "CPU %.0f %% of a core; engine RSS start %ld KiB, end %ld KiB\n",
                    soak.seconds, kTargetFps, soak.rendered_frames, soak.mean_fps(), soak.skipped_frames(),
                    soak.owed_frames(), skipped_percent, soak.mean_frame_ms,
                    static_cast<unsigned long long>(soak.slow_frames), static_cast<unsigned long long>(soak.events),
                    soak.longest_gap_seconds, cpu_percent, rss_start, rss_end);
        std::fflush(stdout);
        bench_state.counters["rendered_fps"] = soak.mean_fps();
        bench_state.counters["skipped_frames_percent"] = skipped_percent;
        bench_state.counters["cpu_percent"] = cpu_percent;
        bench_state.counters["rss_start_kib"] = static_cast<double>(rss_start);
        bench_state.counters["rss_end_kib"] = static_cast<double>(rss_end);
        bench_state.counters["longest_telemetry_gap_s"] = soak.longest_gap_seconds;
    }
}

BENCHMARK(BM_FrameLoopSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
