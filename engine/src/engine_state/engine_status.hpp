#pragma once
// What the engine says about itself: the capabilities fixed at start-up, the
// frame-time statistics, the event channel every client hears, and the
// one-way shutdown flag.
#include <cstddef>
#include <functional>

#include "common/broadcast.hpp"
#include "engine_state/cpu_load.hpp"
#include "engine_state/locked.hpp"
#include "engine_state/telemetry.hpp"
#include "ipc/protocol/ipc_event.hpp"

namespace engine {

inline constexpr std::size_t kEventChannelCapacity = 256;

struct EngineStatus {
    explicit EngineStatus(Capabilities capabilities);

    void request_shutdown();
    bool shutdown_requested() const;

    Locked<TelemetryCollector> telemetry;
    // Every CPU reading feeds this one history, whichever caller asks.
    CpuLoadTracker cpu_load;
    // The renderer's GPU busy-time figure in percent, set once the renderer
    // runs; empty before (and in engines without one), when the frame time
    // stands in for it. The function is thread-safe and owns what it reads.
    Locked<std::function<double()>> gpu_utilization_percent;
    const Capabilities capabilities;
    // Goes from false to true once: the signal thread and "engine.shutdown".
    Locked<bool> shutdown{false};
    common::Broadcast<ipc::IpcEvent> event_tx;
};

}  // namespace engine
