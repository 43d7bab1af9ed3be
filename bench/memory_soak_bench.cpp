// Memory of the engine over a long show: the real engine binary, headless,
// with one clip looping on program, four control clients sending 200 valid
// commands a second between them, and every round a set of 20 clips loaded
// and unloaded again. After each round, once the unloaded clips' decoder
// threads have ended, it prints the engine's resident memory; at the end it
// says whether that memory stayed within ±5% after the warm-up.
//
// 4 minutes by default; OV_MEMORY_SOAK_SECONDS sets the length of the run
// (1200 for a 20-minute show) and OV_MEMORY_SOAK_ROUND_SECONDS the time from
// one round to the next (30).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bringup/engine_process.hpp"
#include "platform/av/test_clips.hpp"
#include "process_status.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCommandClients = 4;
constexpr int kCommandsPerSecondPerClient = 50;
constexpr int kClipsPerRound = 20;
constexpr double kFlatTolerance = 0.05;
// The tester saw memory settle within the first two minutes and creep after.
constexpr auto kLongestWarmUp = 120s;

std::chrono::seconds seconds_from_env(const char* name, std::chrono::seconds fallback) {
    if (const char* value = std::getenv(name)) {
        const long seconds = std::strtol(value, nullptr, 10);
        if (seconds > 0) return std::chrono::seconds(seconds);
    }
    return fallback;
}

// One control connection with its own message ids: the reply to a request is
// the line that echoes its id; events in between are skipped.
class ControlClient {
public:
    explicit ControlClient(std::uint16_t port) : line_(port) {}

    std::optional<json> request(json command) {
        command["message_id"] = ++message_id_;
        if (!line_.send(command.dump() + "\n")) return std::nullopt;
        const auto until = Clock::now() + 10s;
        while (Clock::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            auto line = line_.read_reply(std::max(left, 1ms));
            if (!line) return std::nullopt;
            json reply = json::parse(*line, nullptr, false);
            if (reply.is_object() && reply.value("message_id", 0u) == message_id_) return reply;
        }
        return std::nullopt;
    }

private:
    support::LineClient line_;
    std::uint32_t message_id_ = 0;
};

bool wait_until(std::chrono::milliseconds deadline, const std::function<bool()>& done) {
    const auto until = Clock::now() + deadline;
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(200ms);
    }
    return done();
}

// True once the engine reports the clip's size, so its decoder is running.
bool clip_ready(ControlClient& control, const std::string& video_id) {
    auto reply = control.request({{"cmd", "video.get_info"}, {"video_id", video_id}});
    return reply && reply->value("type", "") == "video_info" && reply->value("width", 0) > 0;
}

struct CommandLoad {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> answered{0};
    std::atomic<std::uint64_t> errors{0};
    std::atomic<int> disconnected{0};
};

// Commands an operator's panel sends all through a show, all of them valid.
std::vector<json> command_mix(const std::string& program_layer_id) {
    const json patch_target = {{"screen_id", "main"}, {"bus", "pgm"}, {"layer_id", program_layer_id}};
    json dim = patch_target;
    dim["cmd"] = "layer.patch";
    dim["patch"] = {{"opacity", 0.9}};
    json full = dim;
    full["patch"] = {{"opacity", 1.0}};
    return {
        json{{"cmd", "engine.ping"}},
        json{{"cmd", "video.get_info"}, {"video_id", "loop"}},
        dim,
        json{{"cmd", "video.set_volume"}, {"video_id", "loop"}, {"volume", 0.5}},
        json{{"cmd", "outputs.list"}},
        json{{"cmd", "video.set_mute"}, {"video_id", "loop"}, {"mute", true}},
        full,
        json{{"cmd", "video.set_speed"}, {"video_id", "loop"}, {"speed", 1.0}},
    };
}

void run_command_client(std::uint16_t port, const std::vector<json>& mix, std::size_t first, CommandLoad& load) {
    ControlClient client(port);
    const auto period = std::chrono::microseconds(1'000'000 / kCommandsPerSecondPerClient);
    auto next = Clock::now();
    for (std::size_t index = first; !load.stop.load(); ++index) {
        auto reply = client.request(mix[index % mix.size()]);
        if (!reply) {
            ++load.disconnected;
            return;
        }
        ++load.answered;
        if (reply->value("type", "") == "error") ++load.errors;
        next += period;
        // A client that fell far behind (a stalled engine) starts afresh
        // rather than sending its backlog in one burst.
        if (Clock::now() - next > 1s) next = Clock::now();
        std::this_thread::sleep_until(next);
    }
}

struct Round {
    long loaded_kib = 0;   // with the round's clips loaded
    long settled_kib = 0;  // after they were unloaded and their threads ended
    std::size_t threads = 0;
    bool clips_ready = false;
    bool threads_ended = false;
};

Round run_round(ControlClient& control, pid_t engine_pid, const fs::path& clip) {
    Round round;
    const std::size_t threads_before = bench_support::thread_count(engine_pid);
    std::vector<std::string> ids;
    for (int index = 0; index < kClipsPerRound; ++index) {
        char id[32];
        std::snprintf(id, sizeof id, "round_%02d", index);
        ids.emplace_back(id);
        (void)control.request({{"cmd", "video.load"}, {"video_id", ids.back()}, {"path", clip.string()}});
    }
    round.clips_ready = wait_until(30s, [&] {
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return clip_ready(control, id); });
    });
    round.loaded_kib = bench_support::resident_kib(engine_pid);
    for (const std::string& id : ids) (void)control.request({{"cmd", "video.unload"}, {"video_id", id}});
    // An unloaded clip's decoder thread tears its player down on its own.
    round.threads_ended =
        wait_until(30s, [&] { return bench_support::thread_count(engine_pid) <= threads_before; });
    round.settled_kib = bench_support::resident_kib(engine_pid);
    round.threads = bench_support::thread_count(engine_pid);
    return round;
}

struct Sample {
    double seconds;
    long kib;
};

// Least-squares slope of the samples, in MiB per hour.
double drift_mib_per_hour(const std::vector<Sample>& samples) {
    if (samples.size() < 2) return 0.0;
    double mean_t = 0.0;
    double mean_kib = 0.0;
    for (const Sample& sample : samples) {
        mean_t += sample.seconds;
        mean_kib += static_cast<double>(sample.kib);
    }
    mean_t /= static_cast<double>(samples.size());
    mean_kib /= static_cast<double>(samples.size());
    double covariance = 0.0;
    double variance = 0.0;
    for (const Sample& sample : samples) {
        covariance += (sample.seconds - mean_t) * (static_cast<double>(sample.kib) - mean_kib);
        variance += (sample.seconds - mean_t) * (sample.seconds - mean_t);
    }
    return variance > 0.0 ? covariance / variance * 3600.0 / 1024.0 : 0.0;
}

void BM_MemorySoak(benchmark::State& bench_state) {
    for (auto _ : bench_state) {
        bringup::TempDir dir;
        const fs::path home = dir.path() / "home";
        const fs::path media = settings::AppSettings::media_dir(home);
        fs::create_directories(media);
        fs::copy_file(test_clips::h264_long(), media / "loop.mp4");
        fs::copy_file(test_clips::h264_long(), media / "round.mp4");
        settings::AppSettings document;
        document.composition = {60.0, 1920, 1080};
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
        const pid_t pid = engine.pid();
        ControlClient control(control_port);
        (void)control.request({{"cmd", "video.load"}, {"video_id", "loop"}, {"path", (media / "loop.mp4").string()}});
        (void)control.request({{"cmd", "video.set_loop"}, {"video_id", "loop"}, {"enabled", true}});
        auto added = control.request({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                                      {"source", {{"type", "video"}, {"video_id", "loop"}}}});
        (void)control.request({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}});
        if (!added || !added->contains("layer_id") || !wait_until(30s, [&] { return clip_ready(control, "loop"); })) {
            bench_state.SkipWithError("the looping clip did not come up");
            engine.send(SIGTERM);
            (void)engine.wait_exit(15s);
            return;
        }

        CommandLoad load;
        const std::vector<json> mix = command_mix(added->value("layer_id", ""));
        std::vector<std::thread> clients;
        for (int index = 0; index < kCommandClients; ++index) {
            clients.emplace_back([&, index] {
                run_command_client(control_port, mix, static_cast<std::size_t>(index) * 2, load);
            });
        }

        const auto duration = seconds_from_env("OV_MEMORY_SOAK_SECONDS", std::chrono::minutes(4));
        const auto round_period = seconds_from_env("OV_MEMORY_SOAK_ROUND_SECONDS", 30s);
        const auto warm_up = std::min<std::chrono::seconds>(kLongestWarmUp, duration / 4);
        const long start_kib = bench_support::resident_kib(pid);
        std::cout << "[Soak] " << duration.count() << " s, " << kCommandClients * kCommandsPerSecondPerClient
                  << " commands/s from " << kCommandClients << " clients, " << kClipsPerRound
                  << " clips loaded and unloaded every " << round_period.count() << " s; warm-up "
                  << warm_up.count() << " s; engine RSS at start " << start_kib << " KiB" << std::endl;

        std::vector<Sample> samples;
        long peak_kib = start_kib;
        int rounds_not_settled = 0;
        const auto started = Clock::now();
        while (Clock::now() - started < duration && engine.running()) {
            const auto round_started = Clock::now();
            const Round round = run_round(control, pid, media / "round.mp4");
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            peak_kib = std::max(peak_kib, round.loaded_kib);
            if (!round.clips_ready || !round.threads_ended) ++rounds_not_settled;
            samples.push_back({seconds, round.settled_kib});
            std::printf("[Soak] %6.0f s: RSS %ld KiB after the round (%ld KiB with its clips loaded), %zu threads, "
                        "%llu commands answered, %llu errors%s%s\n",
                        seconds, round.settled_kib, round.loaded_kib, round.threads,
                        static_cast<unsigned long long>(load.answered.load()),
                        static_cast<unsigned long long>(load.errors.load()),
                        round.clips_ready ? "" : "; clips not all ready in time",
                        round.threads_ended ? "" : "; decoder threads still running");
            std::fflush(stdout);
            std::this_thread::sleep_until(std::min(round_started + round_period, started + duration));
        }
        load.stop.store(true);
        for (std::thread& client : clients) client.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

        std::vector<Sample> after_warm_up;
        for (const Sample& sample : samples) {
            if (sample.seconds >= static_cast<double>(warm_up.count())) after_warm_up.push_back(sample);
        }
        if (!engine.running()) {
            bench_state.SkipWithError("the engine ended during the soak");
        } else if (after_warm_up.size() < 2) {
            bench_state.SkipWithError("too few rounds after the warm-up to judge; run longer");
        } else {
            const long reference = after_warm_up.front().kib;
            double worst = 0.0;
            long lowest = reference;
            long highest = reference;
            for (const Sample& sample : after_warm_up) {
                worst = std::max(worst, std::abs(static_cast<double>(sample.kib - reference)) /
                                            static_cast<double>(reference));
                lowest = std::min(lowest, sample.kib);
                highest = std::max(highest, sample.kib);
            }
            const bool flat = worst <= kFlatTolerance;
            const double drift = drift_mib_per_hour(after_warm_up);
            const double commands_per_second = static_cast<double>(load.answered.load()) / elapsed;
            std::printf("[Soak] %.0f s, %zu rounds (%d not settled in time), %.0f commands/s answered, %llu errors, "
                        "%d clients disconnected\n",
                        elapsed, samples.size(), rounds_not_settled, commands_per_second,
                        static_cast<unsigned long long>(load.errors.load()), load.disconnected.load());
            std::printf("[Soak] RSS after warm-up: first %ld KiB, last %ld KiB, range %ld..%ld KiB, largest "
                        "deviation %.1f %%, drift %.1f MiB/h, peak with clips loaded %ld KiB: %s (±%.0f %%)\n",
                        reference, after_warm_up.back().kib, lowest, highest, worst * 100.0, drift, peak_kib,
                        flat ? "stayed flat" : "DID NOT stay flat", kFlatTolerance * 100.0);
            std::fflush(stdout);
            bench_state.counters["rss_start_kib"] = static_cast<double>(start_kib);
            bench_state.counters["rss_end_kib"] = static_cast<double>(after_warm_up.back().kib);
            bench_state.counters["rss_deviation_percent"] = worst * 100.0;
            bench_state.counters["rss_drift_mib_per_hour"] = drift;
            bench_state.counters["stayed_flat"] = flat ? 1.0 : 0.0;
            bench_state.counters["commands_per_second"] = commands_per_second;
        }

        engine.send(SIGTERM);
        (void)engine.wait_exit(15s);
    }
}

BENCHMARK(BM_MemorySoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
