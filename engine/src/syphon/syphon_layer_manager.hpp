#pragma once
#include <chrono>
#include <string>
#include <vector>

// Receives Syphon servers as live layers; on Linux the bridge reports
// "not available" through its normal error path once sources are attached.
namespace syphon {

class SyphonLayerManager {
public:
    SyphonLayerManager() = default;

    // Syphon exists only on macOS; on Linux there is never a server.
    std::vector<std::string> discover_sources() const;

    // Drops the client of a removed layer; false when it had none, as
    // always on Linux.
    bool remove_layer(const std::string& layer_id);
};

}  // namespace syphon
