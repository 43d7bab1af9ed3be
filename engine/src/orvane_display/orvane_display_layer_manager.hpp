#pragma once
#include <chrono>
#include <string>
#include <vector>

// Receives display-link network video streams as live layers.
namespace orvane_display {

// One received display-link layer as telemetry reports it.
struct OrvaneDisplayLayerInfo {
    std::string layer_id;
    std::string stream_id;
    std::string display_name;
    float fps = 0.0F;
    float bitrate_mbps = 0.0F;
    bool operator==(const OrvaneDisplayLayerInfo&) const = default;
};

class OrvaneDisplayLayerManager {
public:
    OrvaneDisplayLayerManager() = default;

    // Drops the stream of a removed layer; false when it had none, as
    // always while no receiver exists.
    bool remove_layer(const std::string& layer_id);
    // No receiver runs yet, so there are no layers.
    std::vector<OrvaneDisplayLayerInfo> get_layers_info() const { return {}; }
};

// The receiver module's own browse for display-link senders, independent of
// any manager. No browser exists yet, so it returns at once with nothing
// rather than holding the caller for the whole wait.
std::vector<std::string> discover_sources(std::chrono::milliseconds wait);

}  // namespace orvane_display
