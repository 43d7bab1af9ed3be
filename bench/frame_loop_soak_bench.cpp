// Soak of the engine's frame loop: the real engine binary, headless, at
// 1920x1080 and 60 fps with four layers on program (two clips, a solid and a
// text) for ten minutes (OV_SOAK_SECONDS to shorten it). Reports the share of
// frames that came late (frames the loop owed but did not render) and the
// engine's resident memory at the start and at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "bringup/engine_process.hpp"
#include "process_status.hpp"
#include "platform/av/test_clips.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"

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
    return std::chrono::minutes(10);
}

// The engine publishes telemetry at the end of the first tick that starts
// 100 ms or more after the previous publication, so the time between two
// events is a whole tick whenever a tick is slower than that; with llvmpipe
// drawing four 1080p layers on a busy machine a tick can take seconds. A
// silence this long means the engine stopped publishing, not that it is slow.
constexpr auto kTelemetrySilenceLimit = 60s;

std::optional<json> next_json(support::LineClient& client, std::chrono::milliseconds deadline) {
    auto line = client.read_line(deadline);
    if (!line) return std::nullopt;
    json value = json::parse(*line, nullptr, false);
    if (value.is_discarded()) return json{};
    return value;
}

void command(support::LineClient& client, json value, int message_id) {
    value["message_id"] = message_id;
    client.send(value.dump() + "\n");
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        auto reply = next_json(client, 10s);
        if (!reply) return;
        if (reply->is_object() && reply->value("message_id", -1) == message_id) return;
    }
}

void BM_FrameLoopSoak(benchmark::State& bench_state) {
    for (auto _ : bench_state) {
        bringup::TempDir dir;
        const fs::path home = dir.path() / "home";
        const fs::path media = settings::AppSettings::media_dir(home);
        fs::create_directories(media);
        fs::copy_file(test_clips::h264_long(), media / "clip_a.mp4");
        fs::copy_file(test_clips::h264(), media / "clip_b.mp4");
        settings::AppSettings document;
        document.composition = {kTargetFps, 1920, 1080};
        document.screen_compositions.clear();
        (void)document.save(home, settings::SettingsLog::standard());

        const std::uint16_t control_port = bringup::free_loopback_port();
        bringup::EngineProcess engine(
            dir.path(), {"--socket=127.0.0.1:" + std::to_string(control_port)},
            {{"HOME", home.string()},
             {"DISPLAY", std::nullopt},
             {"ORVANE_DISPLAYLINK_MASTER_TIMING", "0"},
             {"OV_WEB_HOST", "127.0.0.1"},
             {"OV_WEB_PORT", std::to_string(bringup::free_loopback_port())}});
        if (!bringup::await_connectable(control_port, 30s)) {
            bench_state.SkipWithError("engine did not start");
            return;
        }
        support::LineClient client(control_port);
        int message_id = 1;
        for (const char* clip : {"clip_a", "clip_b"}) {
            command(client, {{"cmd", "video.load"}, {"video_id", clip}, {"path", (media / (std::string(clip) + ".mp4")).string()}},
                    message_id++);
            command(client, {{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                             {"source", {{"type", "video"}, {"video_id", clip}}}},
                    message_id++);
        }
        command(client, {{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                         {"source", {{"type", "solid"}, {"color", {0.1, 0.2, 0.3, 0.5}}}}},
                message_id++);
        command(client, {{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                         {"source", {{"type", "text"}, {"text", "Soak"}, {"font_family", "DejaVu Sans"},
                                     {"font_size", 96.0}, {"font_weight", "bold"},
                                     {"text_color", {1.0, 1.0, 1.0, 1.0}}, {"background_color", {0.0, 0.0, 0.0, 0.0}},
                                     {"alignment", "center"}, {"line_spacing", 1.0}, {"padding", 0.0}}}},
                message_id++);
        command(client, {{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}}, message_id++);

        // Let the clips load and the loop settle before measuring.
        const auto settle_until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < settle_until) (void)next_json(client, 1s);
        const long rss_start = bench_support::resident_kib(engine.pid());

        const auto duration = soak_duration();
        const auto started = std::chrono::steady_clock::now();
        auto last_event = started;
        double rendered_frames = 0.0;
        double longest_gap_seconds = 0.0;
        std::uint64_t telemetry_events = 0;
        bool silent = false;
        while (std::chrono::steady_clock::now() - started < duration) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min<std::chrono::steady_clock::duration>(duration - (std::chrono::steady_clock::now() - started),
                                                              kTelemetrySilenceLimit));
            const auto asked = std::max(left, 1ms);
            const auto waited_from = std::chrono::steady_clock::now();
            auto event = next_json(client, asked);
            const auto now = std::chrono::steady_clock::now();
            if (!event) {
                // Only a silence past the limit, or a closed connection (the
                // read ends before its deadline), ends the soak early.
                const bool closed = now - waited_from + 50ms < asked;
                silent = closed || now - last_event >= kTelemetrySilenceLimit;
                if (silent || now - started >= duration) break;
                continue;
            }
            if (!event->is_object() || event->value("event", "") != "telemetry_update") continue;
            // The reported rate over the time since the previous event.
            const double gap = std::chrono::duration<double>(now - last_event).count();
            rendered_frames += event->value("fps", 0.0) * gap;
            longest_gap_seconds = std::max(longest_gap_seconds, gap);
            ++telemetry_events;
            last_event = now;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const long rss_end = bench_support::resident_kib(engine.pid());
        if (silent) {
            bench_state.SkipWithError("the engine stopped publishing telemetry");
        }
        const double expected_frames = kTargetFps * elapsed;
        const double late_percent =
            expected_frames > 0.0 ? std::max(0.0, expected_frames - rendered_frames) * 100.0 / expected_frames : 0.0;
        std::cout << "[Soak] " << elapsed << " s at " << kTargetFps << " fps: late frames " << late_percent
                  << " %, " << telemetry_events << " telemetry events, longest gap " << longest_gap_seconds
                  << " s, engine RSS start " << rss_start << " KiB, end " << rss_end << " KiB" << std::endl;
        bench_state.counters["late_frames_percent"] = late_percent;
        bench_state.counters["rss_start_kib"] = static_cast<double>(rss_start);
        bench_state.counters["rss_end_kib"] = static_cast<double>(rss_end);
        bench_state.counters["longest_telemetry_gap_s"] = longest_gap_seconds;

        engine.send(SIGTERM);
        (void)engine.wait_exit(15s);
    }
}

BENCHMARK(BM_FrameLoopSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
