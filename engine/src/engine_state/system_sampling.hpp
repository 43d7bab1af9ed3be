#pragma once
// The machine and stream load figures that telemetry carries: the process's
// CPU load (smoothed over successive readings, whoever asks), the GPU load,
// the network video streams the engine receives and sends, and their totals.
// The pure steps take their readings as arguments, so they are exercised
// with chosen clocks and figures; `collect_system_info_for_state` reads the
// live ones.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine_state/cpu_load.hpp"
#include "ipc/protocol/status_records.hpp"
#include "ndi/ndi_layer_manager.hpp"
#include "orvane_display/orvane_display_layer_manager.hpp"
#include "outputs/output_manager.hpp"

namespace engine {

struct Devices;
struct EngineStatus;

// Everything one system record is made from.
struct SystemReadings {
    std::optional<double> cpu_load_percent;
    double gpu_load_percent = 0.0;
    std::vector<orvane_display::OrvaneDisplayLayerInfo> display_link_layers;
    std::vector<ndi::NdiLayerInfo> ndi_layers;
    std::vector<outputs::OutputNetworkTelemetry> output_streams;
    std::optional<std::uint64_t> render_dropped_frames;
    double render_fps = 0.0;
    double target_fps = 0.0;
    bool output_frame_lock_mode = false;
};

// Names, kinds, sorting (by name, then id) and totals of the streams.
ipc::SystemInfoIpc system_info_from_readings(const SystemReadings& readings);

// The GPU share of the last frames when the renderer gives no busy-time
// figure: the mean frame time against the frame interval, 0..100.
double gpu_load_from_frame_time(double frame_time_ms, double target_fps);

std::optional<double> sample_process_cpu_load_percent(EngineStatus& status);
// The renderer's GPU utilisation when it has given one, else the frame-time
// share; always 0..100.
double sample_gpu_load_percent(const EngineStatus& status);

// Reads the CPU tracker, the GPU figure, the live-source managers and the
// output manager one at a time (never two locks together) and builds the
// record. The callers pass the telemetry collector's figures; they must not
// hold the collector's lock. Never fails: what cannot be read is left out.
ipc::SystemInfoIpc collect_system_info_for_state(EngineStatus& status, Devices& devices,
                                                 std::optional<std::uint64_t> render_dropped_frames,
                                                 double render_fps, double target_fps);

}  // namespace engine
