#pragma once
#include <chrono>
#include <string>
#include <vector>

// Receives NDI sources as live layers. The state keeps it behind a mutex
// that poisons; the NDI library and its receiver join it with the live inputs.
namespace ndi {

// One received NDI layer as telemetry reports it.
struct NdiLayerInfo {
    std::string layer_id;
    std::string source_name;
    float fps = 0.0F;
    float bitrate_mbps = 0.0F;
    bool operator==(const NdiLayerInfo&) const = default;
};

class NdiLayerManager {
public:
    NdiLayerManager() = default;

    // No receiver runs yet, so there are no layers.
    std::vector<NdiLayerInfo> get_layers_info() const { return {}; }

    // No NDI library is linked yet, so the search finds nothing.
    std::vector<std::string> discover_sources(std::chrono::milliseconds wait) const;

    // Drops the receiver of a removed layer; false when it had none, as
    // always while no NDI library is linked.
    bool remove_layer(const std::string& layer_id);
};

}  // namespace ndi
