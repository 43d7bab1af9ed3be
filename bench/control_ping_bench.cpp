// "engine.ping" round trips from 8 concurrent clients over loopback against
// the control server with its real listener, connections and replies (in
// this process, on a task runtime of as many workers as the engine starts
// with), alternating rounds with a bare JSON-lines server answering
// each line with a fixed reply (same loopback, same clients). Reports commands
// per second of both, engine ÷ bare as a ratio, and the engine's reply
// latency p50/p99.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_state/engine_state.hpp"
#include "app/server_tasks.hpp"
#include "app/task_runtime.hpp"
#include "bare_line_server.hpp"
#include "support/line_client.hpp"

namespace {

constexpr int kClients = 8;

struct Server {
    engine::TaskRuntime runtime{engine::TaskRuntime::default_worker_count(), "bench-ipc"};
    std::shared_ptr<engine::EngineState> state;
    std::uint16_t port = 0;

    Server() {
        (void)runtime.start();
        state = std::shared_ptr<engine::EngineState>(engine::EngineState::create_from_settings(
            settings::AppSettings{}, engine::Capabilities{},
            common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity), nullptr, nullptr, std::nullopt));
        auto status = engine::spawn_control_server_task(runtime, "127.0.0.1:0", state);
        status->wait_until_settled(std::chrono::seconds(10));
        port = status->bound_port().value_or(0);
    }
};

// One round: every client sends `per_client` pings and waits for each reply.
// Returns seconds; adds latencies and failures.
double ping_round(std::uint16_t port, std::int64_t per_client, std::vector<double>& latencies_us,
                  std::atomic<int>& failures) {
    const std::string line = "{\"cmd\":\"engine.ping\",\"message_id\":1}\n";
    std::vector<std::unique_ptr<support::LineClient>> clients;
    for (int index = 0; index < kClients; ++index) {
        clients.push_back(std::make_unique<support::LineClient>(port));
    }
    std::vector<std::vector<double>> per_thread(kClients);
    std::vector<std::thread> threads;
    const auto started = std::chrono::steady_clock::now();
    for (int index = 0; index < kClients; ++index) {
        threads.emplace_back([&, index] {
            auto& samples = per_thread[static_cast<std::size_t>(index)];
            samples.reserve(static_cast<std::size_t>(per_client));
            for (std::int64_t round = 0; round < per_client; ++round) {
                const auto sent = std::chrono::steady_clock::now();
                if (!clients[static_cast<std::size_t>(index)]->send(line) ||
                    !clients[static_cast<std::size_t>(index)]->read_line()) {
                    ++failures;
                    return;
                }
                samples.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent).count());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (auto& samples : per_thread) {
        latencies_us.insert(latencies_us.end(), samples.begin(), samples.end());
    }
    return seconds;
}

void BM_ControlPing8Clients(benchmark::State& bench_state) {
    static Server server;
    static bench_support::BareLineServer bare;
    const std::int64_t per_client = bench_state.range(0);
    std::vector<double> latencies_us;
    std::vector<double> bare_latencies_us;
    double engine_seconds = 0.0;
    double bare_seconds = 0.0;
    std::int64_t total = 0;
    std::atomic<int> failures{0};
    std::atomic<int> bare_failures{0};
    for (auto _ : bench_state) {
        const double seconds = ping_round(server.port, per_client, latencies_us, failures);
        bench_state.SetIterationTime(seconds);
        engine_seconds += seconds;
        bare_seconds += ping_round(bare.port(), per_client, bare_latencies_us, bare_failures);
        total += per_client * kClients;
    }
    std::sort(latencies_us.begin(), latencies_us.end());
    const auto percentile = [&](double fraction) {
        if (latencies_us.empty()) {
            return 0.0;
        }
        return latencies_us[static_cast<std::size_t>(fraction * static_cast<double>(latencies_us.size() - 1))];
    };
    const double engine_rate = engine_seconds > 0.0 ? static_cast<double>(total) / engine_seconds : 0.0;
    const double bare_rate = bare_seconds > 0.0 ? static_cast<double>(total) / bare_seconds : 0.0;
    const double ratio = bare_rate > 0.0 ? engine_rate / bare_rate : 0.0;
    bench_state.counters["commands_per_s"] = engine_rate;
    bench_state.counters["bare_commands_per_s"] = bare_rate;
    bench_state.counters["ratio_vs_bare"] = ratio;
    bench_state.counters["p50_us"] = percentile(0.50);
    bench_state.counters["p99_us"] = percentile(0.99);
    bench_state.counters["failures"] = failures.load() + bare_failures.load();
    std::printf("engine.ping, 8 clients, %zu runtime workers: engine %.0f commands/s, bare JSON-lines server %.0f "
                "commands/s, ratio %.3f\n",
                server.runtime.worker_count(), engine_rate, bare_rate, ratio);
}

BENCHMARK(BM_ControlPing8Clients)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
