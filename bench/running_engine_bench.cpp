// The engine binary as an operator runs it: headless, on free loopback ports,
// driven over its control connection, each case beside a bare OpenGL program
// run in the same benchmark right after it, paced the same way:
//
//   ProResPlayback1080p  one playing 1080p ProRes clip, 1920x1080 at 30 fps
//          asked; the bare program decodes the clip ahead on a thread with
//          the FFmpeg libraries, uploads and draws it and reads it back;
//   FourSolidLayers720p  four solid layers, 1280x720 at 30 fps asked; the
//          bare program blends four full-frame quads and reads them back;
//   Idle1080p60  nothing on program, 1920x1080 at 60 fps asked; the bare
//          program clears a target and waits for it;
//   OneBrowserOnPreviews  1920x1080, 30 fps asked, content on program and
//          preview, stretches with no viewer and with one browser watching
//          both over "/ws/h264" alternating three times: the added CPU per
//          preview frame beside x264 (ultrafast, zero latency) in process on
//          the very pictures the browser was sent, decoded back, at the
//          stream's size and rate;
//   LoopingClipMemory  one 1080p ProRes clip looping on program at 30 fps:
//          the engine's resident memory at start and over the run, judged
//          flat within ±5 % after a warm-up (no bare program).
//
// The engine's rate is what it reports in its telemetry (the frames it
// rendered), its CPU is read from /proc over the same stretch. Printed per
// case: achieved fps of each side, fps ÷ asked, CPU as % of one core, CPU per
// rendered frame and engine ÷ bare for both, then whether the engine meets
// the figure set for the case.
//
// OV_RUNNING_SECONDS: measured stretch per side (10); OV_RUNNING_WARMUP_SECONDS:
// settling time before it (5); OV_RUNNING_LOOP_SECONDS: the looping-clip run
// (60; 600 is the ten minutes a show's memory is judged over).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bare_gl_compositor.hpp"
#include "bare_paced_program.hpp"
#include "engine_session.hpp"
#include "decode_ahead.hpp"
#include "platform/av/test_clips.hpp"
#include "preview_watcher.hpp"
#include "process_status.hpp"
#include "telemetry_watch.hpp"
#include "x264_reference.hpp"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace std::chrono_literals;
using bench_support::EngineSession;
using bench_support::PacedRun;
using bench_support::TelemetrySummary;
using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kClipFps = 30.0;
// A rate measured from 1 s samples over a stretch lands a frame or so short
// of a rate it holds exactly.
constexpr double kBarTolerance = 0.98;

std::chrono::seconds env_seconds(const char* name, std::chrono::seconds fallback) {
    const char* value = std::getenv(name);
    const long parsed = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    return parsed > 0 ? std::chrono::seconds(parsed) : fallback;
}

std::chrono::seconds measured_stretch() { return env_seconds("OV_RUNNING_SECONDS", 10s); }
std::chrono::seconds warm_up_stretch() { return env_seconds("OV_RUNNING_WARMUP_SECONDS", 5s); }

// A 4 s 1080p ProRes 422 clip at 30 fps, made once in the temporary folder.
fs::path prores_clip() {
    const fs::path target = test_clips::cache_folder() / "bench_prores_1080p_30fps.mov";
    if (fs::exists(target)) return target;
    const fs::path partial = test_clips::cache_folder() / "partial-bench_prores_1080p_30fps.mov";
    if (!test_clips::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                          "testsrc2=s=1920x1080:r=30:d=4", "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt",
                          "yuv422p10le", "-f", "mov", partial.string()})) {
        return {};
    }
    fs::rename(partial, target);
    return target;
}

// Into the engine's media folder, where it accepts paths from clients.
void place_clip(const fs::path& clip, const fs::path& media, const std::string& name) {
    std::error_code linked;
    fs::create_hard_link(clip, media / name, linked);
    if (linked) fs::copy_file(clip, media / name, fs::copy_options::overwrite_existing);
}

bool clip_ready(EngineSession& engine, const std::string& video_id) {
    auto reply = engine.request({{"cmd", "video.get_info"}, {"video_id", video_id}});
    return reply && reply->value("type", "") == "video_info" && reply->value("width", 0) > 0;
}

bool await_clip(EngineSession& engine, const std::string& video_id) {
    const auto until = Clock::now() + 60s;
    while (Clock::now() < until) {
        if (clip_ready(engine, video_id)) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

// A looping clip on program, playing.
bool show_clip(EngineSession& engine, const std::string& video_id, const fs::path& path) {
    return engine.ok({{"cmd", "video.load"}, {"video_id", video_id}, {"path", path.string()}}) &&
           engine.ok({{"cmd", "video.set_loop"}, {"video_id", video_id}, {"enabled", true}}) &&
           engine.ok({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                      {"source", {{"type", "video"}, {"video_id", video_id}}}}) &&
           engine.ok({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}}) &&
           await_clip(engine, video_id) && engine.ok({{"cmd", "video.play"}, {"video_id", video_id}});
}

struct EngineRun {
    TelemetrySummary telemetry;
    Clock::time_point from;  // the measured stretch
    Clock::time_point to;
    double cpu_seconds = 0.0;
    long rss_kib = 0;
    std::string error;

    double cpu_percent() const {
        return telemetry.seconds > 0.0 ? cpu_seconds * 100.0 / telemetry.seconds : 0.0;
    }
    double cpu_ms_per_frame() const {
        return telemetry.rendered_frames > 0.0 ? cpu_seconds * 1000.0 / telemetry.rendered_frames : 0.0;
    }
};

EngineRun measure_engine(EngineSession& engine) {
    EngineRun run;
    (void)bench_support::watch_telemetry(engine.events(), warm_up_stretch());
    const double cpu_before = bench_support::cpu_seconds(engine.pid());
    run.from = Clock::now();
    run.telemetry = bench_support::watch_telemetry(engine.events(), measured_stretch());
    run.to = Clock::now();
    run.cpu_seconds = bench_support::cpu_seconds(engine.pid()) - cpu_before;
    run.rss_kib = bench_support::resident_kib(engine.pid());
    if (run.telemetry.closed || !engine.running()) run.error = "the engine ended during the run";
    else if (run.telemetry.events == 0) run.error = "the engine published no telemetry during the run";
    return run;
}

double cpu_ms_per_frame(const PacedRun& run) {
    return run.frames > 0 ? run.cpu_seconds * 1000.0 / static_cast<double>(run.frames) : 0.0;
}

double ratio(double numerator, double denominator) { return denominator > 0.0 ? numerator / denominator : 0.0; }

// The figure the engine has to reach in a case, as the speed work states it.
struct Bar {
    const char* text;
    std::function<bool(const EngineRun&)> met;
};

void print_bar(const char* text, bool met) {
    std::printf("  bar: %s: %s\n", text, met ? "met" : "NOT met");
}

void report(benchmark::State& state, const char* title, double asked_fps, const Bar& bar, const EngineRun& engine,
            const PacedRun& bare) {
    const TelemetrySummary& t = engine.telemetry;
    std::printf("[Running] %s, %.0f fps asked, %.0f s each:\n", title, asked_fps, t.seconds);
    std::printf("  engine: %.2f fps (%.2f of asked; %.0f frames rendered, %.0f skipped of %.0f owed; fps %.1f..%.1f; "
                "render %.1f ms/frame; %llu slow frames; %llu telemetry events, longest gap %.2f s), "
                "CPU %.0f %% of a core, %.1f CPU ms/frame, RSS %ld KiB\n",
                t.mean_fps(), ratio(t.mean_fps(), asked_fps), t.rendered_frames, t.skipped_frames(), t.owed_frames(),
                t.min_fps, t.max_fps, t.mean_frame_ms, static_cast<unsigned long long>(t.slow_frames),
                static_cast<unsigned long long>(t.events), t.longest_gap_seconds, engine.cpu_percent(),
                engine.cpu_ms_per_frame(), engine.rss_kib);
    for (const auto& [video_id, played] : t.clip_seconds_played) {
        std::printf("  engine: clip %s moved on %.1f s of media in %.1f s (steps over a loop wrap not counted)\n",
                    video_id.c_str(), played, t.seconds);
    }
    std::printf("  bare GL program: %.2f fps (%.2f of asked), CPU %.0f %% of a core, %.1f CPU ms/frame, RSS %ld KiB\n",
                bare.fps(), ratio(bare.fps(), asked_fps), bare.cpu_percent(), cpu_ms_per_frame(bare), bare.rss_kib);
    std::printf("  engine ÷ bare: fps %.3f, CPU %.2f, CPU per frame %.2f, RSS %.2f\n", ratio(t.mean_fps(), bare.fps()),
                ratio(engine.cpu_percent(), bare.cpu_percent()), ratio(engine.cpu_ms_per_frame(), cpu_ms_per_frame(bare)),
                ratio(static_cast<double>(engine.rss_kib), static_cast<double>(bare.rss_kib)));
    print_bar(bar.text, bar.met(engine));
    std::fflush(stdout);
    state.counters["engine_fps"] = t.mean_fps();
    state.counters["bare_fps"] = bare.fps();
    state.counters["fps_ratio"] = ratio(t.mean_fps(), bare.fps());
    state.counters["engine_cpu_percent"] = engine.cpu_percent();
    state.counters["bare_cpu_percent"] = bare.cpu_percent();
    state.counters["cpu_ratio"] = ratio(engine.cpu_percent(), bare.cpu_percent());
    state.counters["engine_rss_kib"] = static_cast<double>(engine.rss_kib);
    state.counters["bare_rss_kib"] = static_cast<double>(bare.rss_kib);
}

// One case: the engine set up by `show`, then the bare program with `prepare`.
void run_case(benchmark::State& state, const char* title, double fps, std::uint32_t width, std::uint32_t height,
              const Bar& bar, const std::function<bool(EngineSession&)>& show,
              const std::function<bench_support::FrameWork(std::string&)>& prepare) {
    for (auto _ : state) {
        EngineRun engine;
        {
            auto session = EngineSession::start(fps, width, height, engine.error);
            if (session && !show(*session)) engine.error = "the engine did not take the show's commands";
            if (session && engine.error.empty()) engine = measure_engine(*session);
        }
        if (!engine.error.empty()) {
            state.SkipWithError(engine.error.c_str());
            return;
        }
        const PacedRun bare = bench_support::run_paced_program(fps, warm_up_stretch(), measured_stretch(), prepare);
        if (!bare.error.empty()) {
            state.SkipWithError(bare.error.c_str());
            return;
        }
        report(state, title, fps, bar, engine, bare);
    }
}

void BM_ProResPlayback1080p(benchmark::State& state) {
    const fs::path clip = prores_clip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the ProRes clip");
        return;
    }
    run_case(
        state, "1920x1080, one playing ProRes 422 clip", kClipFps, 1920, 1080,
        Bar{"30 fps", [](const EngineRun& run) { return run.telemetry.mean_fps() >= 30.0 * kBarTolerance; }},
        [&](EngineSession& engine) {
            place_clip(clip, engine.media(), "clip.mov");
            return show_clip(engine, "clip", engine.media() / "clip.mov");
        },
        [&](std::string& error) -> bench_support::FrameWork {
            std::shared_ptr<bench_support::DecodeAhead> decoder = bench_support::DecodeAhead::start(clip, error);
            if (!decoder) return {};
            auto pictures = std::make_shared<bench_support::SourcePictures>();
            pictures->width = decoder->width();
            pictures->height = decoder->height();
            pictures->bgra.emplace_back(std::size_t{decoder->width()} * decoder->height() * 4);
            auto compositor = std::make_shared<bench_support::BareGlCompositor>(
                decoder->width(), decoder->height(), bench_support::SourceKind::rgba,
                bench_support::BlendKind::normal, 1);
            // The clip's picture for the time played, as a player shows it; a
            // decoder that fell behind leaves the last picture up.
            auto shown = std::make_shared<std::int64_t>(0);
            auto started = std::make_shared<std::optional<Clock::time_point>>();
            return [=] {
                if (!*started) *started = Clock::now();
                const auto due = static_cast<std::int64_t>(
                    std::chrono::duration<double>(Clock::now() - **started).count() * kClipFps) + 1;
                while (*shown < due && decoder->take(pictures->bgra[0])) ++*shown;
                compositor->frame(*pictures);
                return true;
            };
        });
}

void BM_FourSolidLayers720p(benchmark::State& state) {
    run_case(
        state, "1280x720, four solid layers", 30.0, 1280, 720,
        Bar{"30 fps", [](const EngineRun& run) { return run.telemetry.mean_fps() >= 30.0 * kBarTolerance; }},
        [](EngineSession& engine) {
            const std::vector<json> colours = {{0, 0, 1, 1}, {1, 0, 0, 0.5}, {0, 1, 0, 0.5}, {1, 1, 1, 0.5}};
            for (const json& colour : colours) {
                if (!engine.ok({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                                {"source", {{"type", "solid"}, {"color", colour}}}})) {
                    return false;
                }
            }
            return engine.ok({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}});
        },
        [](std::string&) -> bench_support::FrameWork {
            auto pictures = std::make_shared<bench_support::SourcePictures>();
            pictures->width = 1280;
            pictures->height = 720;
            auto compositor = std::make_shared<bench_support::BareGlCompositor>(
                1280, 720, bench_support::SourceKind::solid, bench_support::BlendKind::normal, 4);
            return [=] {
                compositor->frame(*pictures);
                return true;
            };
        });
}

void BM_Idle1080p60(benchmark::State& state) {
    run_case(
        state, "1920x1080, nothing on program", 60.0, 1920, 1080,
        Bar{"below 15 % of a core", [](const EngineRun& run) { return run.cpu_percent() < 15.0; }},
        [](EngineSession&) { return true; },
        [](std::string&) { return bench_support::clear_frame_work(1920, 1080); });
}

// The engine's resident memory while one clip loops for the whole run.
void BM_LoopingClipMemory(benchmark::State& state) {
    const fs::path clip = prores_clip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the ProRes clip");
        return;
    }
    const auto duration = env_seconds("OV_RUNNING_LOOP_SECONDS", 60s);
    const auto warm_up = std::min<std::chrono::seconds>(60s, duration / 4);
    constexpr auto kSampleEvery = 5s;
    constexpr double kFlatTolerance = 0.05;
    for (auto _ : state) {
        std::string error;
        auto engine = EngineSession::start(kClipFps, 1920, 1080, error);
        if (!engine) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Start-up has finished allocating once the loop has run a while.
        (void)bench_support::watch_telemetry(engine->events(), warm_up_stretch());
        const long idle_kib = bench_support::resident_kib(engine->pid());
        place_clip(clip, engine->media(), "loop.mov");
        if (!show_clip(*engine, "loop", engine->media() / "loop.mov")) {
            state.SkipWithError("the looping clip did not come up");
            return;
        }
        const long loaded_kib = bench_support::resident_kib(engine->pid());
        std::printf("[Running] 1920x1080, one ProRes 422 clip looping at %.0f fps for %lld s (warm-up %lld s): "
                    "RSS idle %ld KiB, with the clip up %ld KiB\n",
                    kClipFps, static_cast<long long>(duration.count()), static_cast<long long>(warm_up.count()),
                    idle_kib, loaded_kib);
        std::fflush(stdout);
        const auto started = Clock::now();
        std::vector<long> after_warm_up;
        long peak_kib = loaded_kib;
        double played = 0.0;
        double rendered = 0.0;
        while (Clock::now() - started < duration && engine->running()) {
            const TelemetrySummary slice = bench_support::watch_telemetry(engine->events(), kSampleEvery);
            if (slice.closed) break;
            played += slice.clip_seconds_played.contains("loop") ? slice.clip_seconds_played.at("loop") : 0.0;
            rendered += slice.rendered_frames;
            const long kib = bench_support::resident_kib(engine->pid());
            peak_kib = std::max(peak_kib, kib);
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            if (seconds >= static_cast<double>(warm_up.count())) after_warm_up.push_back(kib);
            std::printf("[Running] %5.0f s: RSS %ld KiB, %.1f fps\n", seconds, kib, slice.mean_fps());
            std::fflush(stdout);
        }
        if (!engine->running() || after_warm_up.size() < 2) {
            state.SkipWithError("the engine ended, or too few samples after the warm-up; run longer");
            return;
        }
        const long reference = after_warm_up.front();
        double worst = 0.0;
        for (const long kib : after_warm_up) {
            worst = std::max(worst, std::abs(static_cast<double>(kib - reference)) / static_cast<double>(reference));
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        const bool flat = worst <= kFlatTolerance;
        std::printf("[Running] after the warm-up: first %ld KiB, last %ld KiB, peak %ld KiB, largest deviation "
                    "%.1f %%: %s (±%.0f %%); %.1f s of media played, %.0f frames rendered in %.0f s\n",
                    reference, after_warm_up.back(), peak_kib, worst * 100.0,
                    flat ? "stayed flat" : "DID NOT stay flat", kFlatTolerance * 100.0, played, rendered, elapsed);
        std::fflush(stdout);
        state.counters["rss_idle_kib"] = static_cast<double>(idle_kib);
        state.counters["rss_first_kib"] = static_cast<double>(reference);
        state.counters["rss_last_kib"] = static_cast<double>(after_warm_up.back());
        state.counters["rss_deviation_percent"] = worst * 100.0;
        state.counters["stayed_flat"] = flat ? 1.0 : 0.0;
    }
}

// A 1920x1080 still of an ffmpeg test source, made once in the temporary
// folder.
fs::path test_still(const std::string& source) {
    const fs::path target = test_clips::cache_folder() / ("bench_still_" + source + "_1080p.png");
    if (fs::exists(target)) return target;
    const fs::path partial = test_clips::cache_folder() / ("partial-bench_still_" + source + "_1080p.png");
    if (!test_clips::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                          source + "=s=1920x1080:r=30", "-frames:v", "1", "-f", "image2", partial.string()})) {
        return {};
    }
    fs::rename(partial, target);
    return target;
}

// The same composition every run, with detailed pictures on both buses that
// llvmpipe draws at the asked rate (a full-frame still each, uploaded once):
// a picture of one colour is never read back, and procedural layers cost
// llvmpipe more than the previews do and would hide what a browser costs.
bool show_preview_content(EngineSession& engine) {
    const struct {
        const char* bus;
        const char* source;
    } stills[] = {{"pgm", "testsrc2"}, {"pvw", "smptehdbars"}};
    for (const auto& still : stills) {
        const fs::path picture = test_still(still.source);
        if (picture.empty()) return false;
        place_clip(picture, engine.media(), picture.filename().string());
        if (!engine.ok({{"cmd", "image.load"}, {"image_id", still.bus},
                        {"path", (engine.media() / picture.filename()).string()}}) ||
            !engine.ok({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", still.bus},
                        {"source", {{"type", "image"}, {"image_id", still.bus}}}})) {
            return false;
        }
    }
    return true;
}

// The reference on the pictures the browser was sent: each bus's packets of
// the measured stretch, from its first key frame, decoded back to BGRA and
// encoded again as a stream of its own; two rounds, CPU per frame.
struct Reference {
    double ms_per_frame = 0.0;
    std::size_t frames = 0;  // per round, both buses
    std::size_t keyframes = 0;
    double kbit_per_second = 0.0;
    std::string error;
};

Reference x264_on_the_same_pictures(const std::vector<bench_support::PreviewPacket>& packets, Clock::time_point from,
                                    Clock::time_point to, std::uint32_t fps) {
    Reference reference;
    std::vector<std::vector<bench_support::BgraPicture>> buses;
    for (const std::uint8_t bus : {std::uint8_t{0}, std::uint8_t{1}}) {
        std::vector<const std::vector<std::uint8_t>*> units;
        for (const auto& packet : packets) {
            if (packet.bus != bus || packet.arrived < from || packet.arrived > to) continue;
            if (units.empty() && !packet.keyframe) continue;
            units.push_back(&packet.data);
        }
        if (units.empty()) continue;
        buses.push_back(bench_support::decode_h264_pictures(units, reference.error));
        if (!reference.error.empty()) return reference;
    }
    if (buses.empty()) {
        reference.error = "no key frame arrived in the measured stretch";
        return reference;
    }
    constexpr int kRounds = 2;
    double cpu_seconds = 0.0;
    std::size_t frames = 0;
    std::size_t bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& pictures : buses) {
            const bench_support::X264Run run = bench_support::x264_encode(pictures, fps, reference.error);
            if (!reference.error.empty()) return reference;
            cpu_seconds += run.cpu_seconds;
            frames += run.frames;
            bytes += run.bytes;
            if (round == 0) reference.keyframes += run.keyframes;
        }
    }
    reference.frames = frames / kRounds;
    reference.ms_per_frame = frames > 0 ? cpu_seconds * 1000.0 / static_cast<double>(frames) : 0.0;
    reference.kbit_per_second =
        frames > 0 ? static_cast<double>(bytes) * 8.0 * fps / static_cast<double>(frames) / 1000.0 : 0.0;
    return reference;
}

// What one browser on the previews costs the engine: the engine's CPU and
// rate with the composition up and no viewer, then with a browser watching
// main's program and preview, the difference per preview frame set beside
// x264 encoding the very pictures the browser was sent, at the stream's size
// and rate.
void BM_OneBrowserOnPreviews(benchmark::State& state) {
    constexpr double kFps = 30.0;
    // libx264's per-stream summaries would bury the report.
    av_log_set_level(AV_LOG_ERROR);
    for (auto _ : state) {
        std::string error;
        auto engine = EngineSession::start(kFps, 1920, 1080, error);
        if (engine && !show_preview_content(*engine)) error = "the engine did not take the composition's commands";
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Stretches without and with the browser alternate, so a change in
        // the machine's load falls on both sides of the difference.
        constexpr int kRounds = 3;
        double alone_cpu_seconds = 0.0;
        double alone_seconds = 0.0;
        double alone_frames = 0.0;
        double watched_cpu_seconds = 0.0;
        double seconds = 0.0;
        double watched_frames = 0.0;
        std::uint64_t packets = 0;
        std::uint64_t keyframes = 0;
        std::uint64_t bytes = 0;
        std::optional<bench_support::PreviewFormat> stream;
        Reference reference;
        double reference_cpu_ms = 0.0;
        for (int round = 0; round < kRounds; ++round) {
            const EngineRun alone = measure_engine(*engine);
            bench_support::PreviewWatcher watcher(engine->web_port(), "main",
                                                  Clock::now() + warm_up_stretch() + measured_stretch() + 2s);
            const EngineRun watched = measure_engine(*engine);
            watcher.join();
            if (!alone.error.empty() || !watched.error.empty() || !watcher.error().empty() || !watcher.format()) {
                const std::string why = alone.error + watched.error + watcher.error() +
                                        (watcher.format() ? "" : "no codec_config arrived");
                state.SkipWithError(why.c_str());
                return;
            }
            stream = watcher.format();
            alone_cpu_seconds += alone.cpu_seconds;
            alone_seconds += alone.telemetry.seconds;
            alone_frames += alone.telemetry.rendered_frames;
            watched_cpu_seconds += watched.cpu_seconds;
            seconds += std::chrono::duration<double>(watched.to - watched.from).count();
            watched_frames += watched.telemetry.rendered_frames;
            for (const auto& packet : watcher.packets()) {
                if (packet.arrived < watched.from || packet.arrived > watched.to) continue;
                ++packets;
                keyframes += packet.keyframe ? 1 : 0;
                bytes += packet.bytes;
            }
            const Reference part = x264_on_the_same_pictures(watcher.packets(), watched.from, watched.to,
                                                             stream->framerate > 0 ? stream->framerate : 30);
            if (!part.error.empty()) {
                state.SkipWithError(part.error.c_str());
                return;
            }
            reference_cpu_ms += part.ms_per_frame * static_cast<double>(part.frames);
            reference.frames += part.frames;
            reference.keyframes += part.keyframes;
            reference.kbit_per_second += part.kbit_per_second / kRounds;
        }
        reference.ms_per_frame = reference.frames > 0 ? reference_cpu_ms / static_cast<double>(reference.frames) : 0.0;
        const double extra_cpu_seconds = watched_cpu_seconds - alone_cpu_seconds * seconds / alone_seconds;
        const double engine_ms = packets > 0 ? extra_cpu_seconds * 1000.0 / static_cast<double>(packets) : 0.0;
        const auto& format = *stream;
        std::printf("[Running] 1920x1080, a still on program and one on preview, %.0f fps asked; one browser "
                    "on main's program and preview (%ux%u %s at %u fps), %d rounds of %.0f s each:\n",
                    kFps, format.width, format.height, format.codec.c_str(), format.framerate, kRounds,
                    seconds / kRounds);
        std::printf("  engine without a viewer: %.2f fps, CPU %.0f %% of a core\n", alone_frames / alone_seconds,
                    alone_cpu_seconds * 100.0 / alone_seconds);
        std::printf("  engine with the browser: %.2f fps, CPU %.0f %% of a core; %llu preview packets (%llu key "
                    "frames, %.0f kB/s)\n",
                    watched_frames / seconds, watched_cpu_seconds * 100.0 / seconds, static_cast<unsigned long long>(packets),
                    static_cast<unsigned long long>(keyframes), static_cast<double>(bytes) / 1000.0 / seconds);
        std::printf("  the browser's cost: %+.0f %% of a core, %.2f CPU ms per preview frame\n",
                    extra_cpu_seconds * 100.0 / seconds, engine_ms);
        std::printf("  reference: the %zu pictures sent, decoded and encoded again from BGRA by libx264 ultrafast "
                    "zerolatency in process (%zu key frames, %.0f kbit/s per stream): %.2f CPU ms/frame\n",
                    reference.frames, reference.keyframes, reference.kbit_per_second, reference.ms_per_frame);
        std::printf("  engine ÷ reference per preview frame: %.2f\n", ratio(engine_ms, reference.ms_per_frame));
        // A cost at or below nothing is the load of other programs, not a pass.
        print_bar("at most 1.2 × the reference per preview frame",
                  engine_ms > 0.0 && engine_ms <= 1.2 * reference.ms_per_frame);
        std::fflush(stdout);
        state.counters["fps_alone"] = alone_frames / alone_seconds;
        state.counters["fps_watched"] = watched_frames / seconds;
        state.counters["browser_cpu_percent"] = extra_cpu_seconds * 100.0 / seconds;
        state.counters["engine_ms_per_preview_frame"] = engine_ms;
        state.counters["x264_ms_per_frame"] = reference.ms_per_frame;
        state.counters["ratio"] = ratio(engine_ms, reference.ms_per_frame);
    }
}

BENCHMARK(BM_ProResPlayback1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FourSolidLayers720p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Idle1080p60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OneBrowserOnPreviews)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LoopingClipMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
