#include "engine_state/system_sampling.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine_state/engine_status.hpp"

namespace {

using namespace std::chrono_literals;
using engine::CpuLoadTracker;
using engine::SamplingClock;

const SamplingClock::time_point kStart{std::chrono::seconds(1000)};

TEST(CpuLoad, FirstReadingOnlyPrimesAndTheSecondIsSmoothedFromZero) {
    CpuLoadTracker tracker;
    EXPECT_EQ(tracker.sample(10.0, kStart, 4.0), std::nullopt);
    // 0.5 s of CPU in 1 s: 50 raw, 0.3 of the way from the stored 0.
    const auto second = tracker.sample(10.5, kStart + 1s, 4.0);
    ASSERT_TRUE(second.has_value());
    EXPECT_NEAR(*second, 15.0, 1e-9);
}

// Each case primes the tracker with `previous` as its stored figure, then
// reads `used` CPU seconds over `elapsed`.
TEST(CpuLoad, SmoothsClampsAndKeepsTheFigureTable) {
    struct Case {
        const char* name;
        double previous;
        double used_seconds;
        std::chrono::milliseconds elapsed;
        double processors;
        double expected;
    };
    const Case cases[] = {
        {"1.5 s in 1 s on 4 processors from 100", 100.0, 1.5, 1000ms, 4.0, 115.0},
        {"more CPU than processors × time is cut at the ceiling", 0.0, 10.0, 1000ms, 2.0, 60.0},
        {"a reading at the same instant keeps the stored figure", 42.0, 3.0, 0ms, 4.0, 42.0},
        {"a clock that went back counts as no time", 42.0, 3.0, -500ms, 4.0, 42.0},
        {"CPU time that went back counts as none used", 100.0, -2.0, 1000ms, 4.0, 70.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuLoadTracker tracker;
        // Reach the stored figure `previous` exactly: prime, then a reading
        // whose smoothing from 0 lands on it (raw = previous / 0.3).
        ASSERT_EQ(tracker.sample(100.0, kStart, 1000.0), std::nullopt);
        const double raw = c.previous / 0.3;
        ASSERT_NEAR(*tracker.sample(100.0 + raw / 100.0, kStart + 1s, 1000.0), c.previous, 1e-9);
        const auto figure = tracker.sample(100.0 + raw / 100.0 + c.used_seconds, kStart + 1s + c.elapsed, c.processors);
        ASSERT_TRUE(figure.has_value());
        EXPECT_NEAR(*figure, c.expected, 1e-9);
    }
}

TEST(CpuLoad, AnUnreadableClockGivesNothingAndKeepsTheHistory) {
    CpuLoadTracker tracker;
    ASSERT_EQ(tracker.sample(1.0, kStart, 4.0), std::nullopt);
    EXPECT_EQ(tracker.sample(std::nullopt, kStart + 1s, 4.0), std::nullopt);
    // Still measured from the first reading: 1 s of CPU in 2 s.
    EXPECT_NEAR(*tracker.sample(2.0, kStart + 2s, 4.0), 0.3 * 50.0, 1e-9);
}

TEST(CpuLoad, SmoothPercentTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double previous, sample, weight, expected;
    };
    for (const Case c : {Case{100, 150, 0.3, 115}, Case{100, 150, 2.0, 150}, Case{100, 150, -1.0, 100},
                         Case{nan, 150, 0.3, 150}, Case{inf, 7, 0.3, 7}}) {
        EXPECT_NEAR(engine::smooth_percent(c.previous, c.sample, c.weight), c.expected, 1e-9)
            << c.previous << " " << c.sample << " " << c.weight;
    }
}

TEST(CpuLoad, TheProcessClockAndProcessorCountAreReadable) {
    const auto seconds = engine::process_cpu_seconds();
    ASSERT_TRUE(seconds.has_value());
    EXPECT_GE(*seconds, 0.0);
    EXPECT_GE(engine::logical_cpu_count(), 1.0);
    EXPECT_EQ(engine::logical_cpu_count(), engine::logical_cpu_count());
}

outputs::OutputNetworkTelemetry output(std::string id, std::string name, settings::OutputType type, double mbps,
                                       std::optional<double> fps = std::nullopt,
                                       std::optional<std::uint64_t> queue_drops = std::nullopt,
                                       std::optional<std::uint64_t> udp_drops = std::nullopt) {
    outputs::OutputNetworkTelemetry record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.output_type = type;
    record.mbps = mbps;
    record.fps = fps;
    record.worker_queue_drops = queue_drops;
    record.udp_backpressure_drops = udp_drops;
    return record;
}

std::vector<std::string> names(const std::vector<ipc::SystemInfoStreamUsageIpc>& streams) {
    std::vector<std::string> list;
    for (const auto& stream : streams) list.push_back(stream.name + "|" + stream.id + "|" + stream.kind);
    return list;
}

TEST(SystemStreams, OutputsAreNamedKindedAndOnlyNetworkKindsListed) {
    using settings::OutputType;
    struct Case {
        outputs::OutputNetworkTelemetry record;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {output("ndi-1", " Main ", OutputType::Ndi, 1.0), {"ndi-1 (Main)|ndi-1|ndi_output"}},
        {output("ndi-1", "", OutputType::Ndi, 1.0), {"ndi-1|ndi-1|ndi_output"}},
        {output("ndi-1", "   ", OutputType::Ndi, 1.0), {"ndi-1|ndi-1|ndi_output"}},
        {output("out-2", "Stage left", OutputType::Satellite, 1.0), {"out-2 (Stage left)|out-2|satellite_output"}},
        {output("dl", "", OutputType::OrvaneDisplayLink, 1.0), {"dl|dl|orvane_display_link_output"}},
        {output("d", "Wall", OutputType::Display, 9.0, 60.0, 3), {}},
        {output("a", "", OutputType::Aja, 9.0, 60.0, 3), {}},
        {output("b", "", OutputType::Blackmagic, 9.0, 60.0, 3), {}},
        {output("s", "", OutputType::Syphon, 9.0, 60.0, 3), {}},
        {output("r", "", OutputType::Record, 9.0, 60.0, 3), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.id);
        engine::SystemReadings readings;
        readings.output_streams = {c.record};
        const ipc::SystemInfoIpc info = engine::system_info_from_readings(readings);
        EXPECT_EQ(names(info.output_streams), c.listed);
        if (c.listed.empty()) {
            // A skipped output counts towards no total.
            EXPECT_EQ(info.outgoing_mbps, 0.0);
            EXPECT_EQ(info.encode_fps, std::nullopt);
            EXPECT_EQ(info.output_worker_queue_drops, std::nullopt);
        }
    }
}

TEST(SystemStreams, InputsAreNamedFromTheSenderAsStored) {
    struct Case {
        std::string display_name;
        std::string expected;
    };
    for (const Case& c : {Case{"Stage", "Orvane Stage"}, Case{"  ", "Orvane stream-7"},
                          Case{" Booth ", "Orvane  Booth "}, Case{"", "Orvane stream-7"}}) {
        engine::SystemReadings readings;
        readings.display_link_layers = {{"L1", "stream-7", c.display_name, 30.0F, 4.0F}};
        const auto info = engine::system_info_from_readings(readings);
        ASSERT_EQ(info.input_streams.size(), 1u);
        EXPECT_EQ(info.input_streams[0].name, c.expected);
        EXPECT_EQ(info.input_streams[0].kind, "orvane_input");
    }
    for (const auto& [source, expected] : {std::pair{"CAM (1)", "NDI CAM (1)"}, std::pair{"", "NDI source"},
                                           std::pair{" ", "NDI source"}}) {
        engine::SystemReadings readings;
        readings.ndi_layers = {{"N1", source, 25.0F, 2.0F}};
        const auto info = engine::system_info_from_readings(readings);
        ASSERT_EQ(info.input_streams.size(), 1u);
        EXPECT_EQ(info.input_streams[0].name, expected);
        EXPECT_EQ(info.input_streams[0].kind, "ndi_input");
    }
}

TEST(SystemStreams, SortedByNameThenIdAsBytes) {
    using settings::OutputType;
    engine::SystemReadings readings;
    readings.output_streams = {output("z", "Same", OutputType::Ndi, 1.0), output("b", "", OutputType::Ndi, 1.0),
                               output("a", "Same", OutputType::Satellite, 1.0),
                               output("B", "", OutputType::Satellite, 1.0)};
    readings.ndi_layers = {{"n2", "Cam", 1.0F, 1.0F}, {"n1", "Cam", 1.0F, 1.0F}, {"n0", "Alpha", 1.0F, 1.0F}};
    const auto info = engine::system_info_from_readings(readings);
    EXPECT_EQ(names(info.output_streams),
              (std::vector<std::string>{"B|B|satellite_output", "a (Same)|a|satellite_output", "b|b|ndi_output",
                                        "z (Same)|z|ndi_output"}));
    EXPECT_EQ(names(info.input_streams), (std::vector<std::string>{"NDI Alpha|n0|ndi_input", "NDI Cam|n1|ndi_input",
                                                                   "NDI Cam|n2|ndi_input"}));
}

TEST(SystemStreams, TotalsFloorsAndAbsentFigures) {
    using settings::OutputType;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        engine::SystemReadings readings;
        double incoming, outgoing;
        std::optional<double> decode_fps, encode_fps;
        std::optional<std::uint64_t> queue_drops, udp_drops;
    };
    engine::SystemReadings negative;
    negative.ndi_layers = {{"n", "Cam", -5.0F, -2.0F}};
    negative.output_streams = {output("o", "", OutputType::Ndi, -3.0, -1.0)};
    engine::SystemReadings summed;
    summed.ndi_layers = {{"n", "Cam", 25.0F, 2.5F}};
    summed.display_link_layers = {{"d", "s", "Wall", 30.0F, 4.0F}};
    summed.output_streams = {output("o1", "", OutputType::Ndi, 8.0, 50.0, 2, 0),
                             output("o2", "", OutputType::Satellite, 12.0, 60.0, std::nullopt, 5)};
    engine::SystemReadings zero_drops;
    zero_drops.output_streams = {output("o1", "", OutputType::Ndi, 1.0, std::nullopt, 0, 0),
                                 output("o2", "", OutputType::Ndi, 1.0)};
    engine::SystemReadings saturated;
    saturated.output_streams = {output("o1", "", OutputType::Ndi, 1.0, std::nullopt, max - 1, 1),
                                output("o2", "", OutputType::Ndi, 1.0, std::nullopt, 5, 1)};
    const Case cases[] = {
        {"nothing", {}, 0.0, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"negative rates count as 0", negative, 0.0, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"sums", summed, 6.5, 20.0, 55.0, 110.0, 2, 5},
        {"zero or absent drops are absent", zero_drops, 0.0, 2.0, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"drop totals saturate", saturated, 0.0, 2.0, std::nullopt, std::nullopt, max, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = engine::system_info_from_readings(c.readings);
        EXPECT_NEAR(info.incoming_mbps, c.incoming, 1e-6);
        EXPECT_NEAR(info.outgoing_mbps, c.outgoing, 1e-6);
        EXPECT_EQ(info.decode_fps, c.decode_fps);
        EXPECT_EQ(info.encode_fps, c.encode_fps);
        EXPECT_EQ(info.output_worker_queue_drops, c.queue_drops);
        EXPECT_EQ(info.output_udp_backpressure_drops, c.udp_drops);
    }
    // Per stream, the counts stay as the output gave them and floors apply.
    const auto info = engine::system_info_from_readings(negative);
    EXPECT_EQ(info.input_streams[0].fps, 0.0);
    EXPECT_EQ(info.input_streams[0].mbps, 0.0);
    EXPECT_EQ(info.output_streams[0].fps, 0.0);
    const auto sums = engine::system_info_from_readings(summed);
    EXPECT_EQ(sums.output_streams[1].worker_queue_drops, std::nullopt);
    EXPECT_EQ(sums.output_streams[1].udp_backpressure_drops, 5u);
}

TEST(SystemStreams, RenderAndTargetRatesOnlyWhenUsable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double render, target;
        std::optional<double> render_fps, target_fps;
    };
    for (const Case c : {Case{59.9, 60.0, 59.9, 60.0}, Case{0.0, 0.0, 0.0, std::nullopt},
                         Case{-1.0, -30.0, std::nullopt, std::nullopt}, Case{nan, nan, std::nullopt, std::nullopt}}) {
        engine::SystemReadings readings;
        readings.render_fps = c.render;
        readings.target_fps = c.target;
        readings.render_dropped_frames = 7;
        readings.output_frame_lock_mode = true;
        const auto info = engine::system_info_from_readings(readings);
        EXPECT_EQ(info.render_fps, c.render_fps) << c.render;
        EXPECT_EQ(info.target_fps, c.target_fps) << c.target;
        EXPECT_EQ(info.render_dropped_frames, 7u);
        EXPECT_EQ(info.output_frame_lock_mode, true);
    }
}

TEST(GpuLoad, TheRendererFigureWhenGivenElseTheFrameTimeShare) {
    engine::EngineStatus status{engine::Capabilities{}};
    {
        auto telemetry = status.telemetry.write();
        telemetry->avg_frame_ms = 5.0;
        telemetry->fps = 50.0;  // 20 ms a frame: a quarter spent rendering
    }
    EXPECT_NEAR(engine::sample_gpu_load_percent(status), 25.0, 1e-9);
    struct Case {
        double gauge, expected;
    };
    for (const Case c : {Case{37.5, 37.5}, Case{140.0, 100.0}, Case{-3.0, 0.0},
                         Case{std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
        *status.gpu_utilization_percent.write() = [value = c.gauge] { return value; };
        EXPECT_EQ(engine::sample_gpu_load_percent(status), c.expected) << c.gauge;
    }
    EXPECT_EQ(engine::gpu_load_from_frame_time(40.0, 50.0), 100.0);
    EXPECT_EQ(engine::gpu_load_from_frame_time(5.0, 0.0), 0.0);
}

}  // namespace
