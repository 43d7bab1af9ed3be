#include "engine_state/system_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "common/text.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/engine_status.hpp"

namespace engine {

namespace {

double floored(double value) { return std::isfinite(value) && value > 0.0 ? value : 0.0; }

std::uint64_t saturating_add(std::uint64_t total, std::optional<std::uint64_t> term) {
    if (!term) {
        return total;
    }
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - total;
    return *term > room ? std::numeric_limits<std::uint64_t>::max() : total + *term;
}

bool is_blank(const std::string& text) { return common::trim_unicode_whitespace(text).empty(); }

// Output names are trimmed; input names are shown as the sender stored them.
std::string output_stream_name(const outputs::OutputNetworkTelemetry& record) {
    const std::string_view trimmed = common::trim_unicode_whitespace(record.name);
    if (trimmed.empty()) {
        return record.id;
    }
    std::string name = record.id;
    name += " (";
    name += trimmed;
    name += ')';
    return name;
}

std::optional<std::string> output_stream_kind(settings::OutputType type) {
    switch (type) {
        case settings::OutputType::Satellite:
            return "satellite_output";
        case settings::OutputType::OrvaneDisplayLink:
            return "orvane_display_link_output";
        case settings::OutputType::Ndi:
            return "ndi_output";
        default:
            return std::nullopt;
    }
}

void sort_streams(std::vector<ipc::SystemInfoStreamUsageIpc>& streams) {
    std::sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) {
        return std::tie(a.name, a.id) < std::tie(b.name, b.id);
    });
}

double total_mbps(const std::vector<ipc::SystemInfoStreamUsageIpc>& streams) {
    double total = 0.0;
    for (const auto& stream : streams) {
        total += floored(stream.mbps);
    }
    return total;
}

// A manager whose lock was poisoned by a failure elsewhere gives nothing this
// reading; the others still count.
template <class Manager, class Info>
std::vector<Info> layers_of(const std::shared_ptr<PoisoningMutex<Manager>>& manager) {
    if (!manager) {
        return {};
    }
    auto guard = manager->lock();
    if (!guard) {
        return {};
    }
    return (*guard)->get_layers_info();
}

}  // namespace

ipc::SystemInfoIpc system_info_from_readings(const SystemReadings& readings) {
    ipc::SystemInfoIpc info;
    info.cpu_load_percent = readings.cpu_load_percent;
    info.gpu_load_percent = readings.gpu_load_percent;

    double decode_total = 0.0;
    for (const auto& layer : readings.display_link_layers) {
        const double fps = floored(layer.fps);
        decode_total += fps;
        ipc::SystemInfoStreamUsageIpc stream;
        stream.id = layer.layer_id;
        stream.name = "Orvane " + (is_blank(layer.display_name) ? layer.stream_id : layer.display_name);
        stream.kind = "orvane_input";
        stream.mbps = floored(layer.bitrate_mbps);
        stream.fps = fps;
        info.input_streams.push_back(std::move(stream));
    }
    for (const auto& layer : readings.ndi_layers) {
        const double fps = floored(layer.fps);
        decode_total += fps;
        ipc::SystemInfoStreamUsageIpc stream;
        stream.id = layer.layer_id;
        stream.name = is_blank(layer.source_name) ? std::string("NDI source") : "NDI " + layer.source_name;
        stream.kind = "ndi_input";
        stream.mbps = floored(layer.bitrate_mbps);
        stream.fps = fps;
        info.input_streams.push_back(std::move(stream));
    }

    double encode_total = 0.0;
    std::uint64_t worker_queue_drops = 0;
    std::uint64_t udp_backpressure_drops = 0;
    for (const auto& record : readings.output_streams) {
        const auto kind = output_stream_kind(record.output_type);
        if (!kind) {
            continue;
        }
        ipc::SystemInfoStreamUsageIpc stream;
        stream.id = record.id;
        stream.name = output_stream_name(record);
        stream.kind = *kind;
        stream.mbps = floored(record.mbps);
        if (record.fps) {
            stream.fps = floored(*record.fps);
            encode_total += *stream.fps;
        }
        worker_queue_drops = saturating_add(worker_queue_drops, record.worker_queue_drops);
        udp_backpressure_drops = saturating_add(udp_backpressure_drops, record.udp_backpressure_drops);
        stream.worker_queue_drops = record.worker_queue_drops;
        stream.udp_backpressure_drops = record.udp_backpressure_drops;
        info.output_streams.push_back(std::move(stream));
    }

    sort_streams(info.input_streams);
    sort_streams(info.output_streams);
    info.incoming_mbps = total_mbps(info.input_streams);
    info.outgoing_mbps = total_mbps(info.output_streams);

    if (std::isfinite(readings.render_fps) && readings.render_fps >= 0.0) info.render_fps = readings.render_fps;
    if (std::isfinite(readings.target_fps) && readings.target_fps > 0.0) info.target_fps = readings.target_fps;
    if (decode_total > 0.0) info.decode_fps = decode_total;
    if (encode_total > 0.0) info.encode_fps = encode_total;
    info.render_dropped_frames = readings.render_dropped_frames;
    if (worker_queue_drops > 0) info.output_worker_queue_drops = worker_queue_drops;
    if (udp_backpressure_drops > 0) info.output_udp_backpressure_drops = udp_backpressure_drops;
    info.output_frame_lock_mode = readings.output_frame_lock_mode;
    return info;
}

double gpu_load_from_frame_time(double frame_time_ms, double target_fps) {
    if (!std::isfinite(frame_time_ms) || !std::isfinite(target_fps) || target_fps <= 0.0) {
        return 0.0;
    }
    const double interval_ms = 1000.0 / target_fps;
    return std::clamp(frame_time_ms / interval_ms * 100.0, 0.0, 100.0);
}

std::optional<double> sample_process_cpu_load_percent(EngineStatus& status) {
    const std::optional<double> cpu_seconds = process_cpu_seconds();
    return status.cpu_load.sample(cpu_seconds, SamplingClock::now(), logical_cpu_count());
}

double sample_gpu_load_percent(const EngineStatus& status) {
    std::function<double()> gauge = *status.gpu_utilization_percent.read();
    if (gauge) {
        const double percent = gauge();
        return std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
    }
    double frame_time_ms = 0.0;
    double fps = 0.0;
    {
        const auto telemetry = status.telemetry.read();
        frame_time_ms = telemetry->avg_frame_ms;
        fps = telemetry->fps;
    }
    return gpu_load_from_frame_time(frame_time_ms, fps);
}

ipc::SystemInfoIpc collect_system_info_for_state(EngineStatus& status, Devices& devices,
                                                 std::optional<std::uint64_t> render_dropped_frames,
                                                 double render_fps, double target_fps) {
    SystemReadings readings;
    readings.cpu_load_percent = sample_process_cpu_load_percent(status);
    readings.gpu_load_percent = sample_gpu_load_percent(status);
    readings.display_link_layers =
        layers_of<orvane_display::OrvaneDisplayLayerManager, orvane_display::OrvaneDisplayLayerInfo>(
            devices.orvane_display_manager);
    readings.ndi_layers = layers_of<ndi::NdiLayerManager, ndi::NdiLayerInfo>(devices.ndi_manager);
    {
        const auto manager = devices.output_manager.read();
        if (manager->has_value()) {
            readings.output_streams = (*manager)->get_network_telemetry();
        }
    }
    readings.render_dropped_frames = render_dropped_frames;
    readings.render_fps = render_fps;
    readings.target_fps = target_fps;
    readings.output_frame_lock_mode = outputs::output_frame_lock_mode();
    return system_info_from_readings(readings);
}

}  // namespace engine
