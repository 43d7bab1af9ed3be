#include "engine_state/engine_status.hpp"

#include <utility>

namespace engine {

EngineStatus::EngineStatus(Capabilities capabilities_in)
    : telemetry(TelemetryCollector{}), capabilities(std::move(capabilities_in)), event_tx(kEventChannelCapacity) {}

void EngineStatus::request_shutdown() {
    *shutdown.write() = true;
}

bool EngineStatus::shutdown_requested() const {
    return *shutdown.read();
}

}  // namespace engine
