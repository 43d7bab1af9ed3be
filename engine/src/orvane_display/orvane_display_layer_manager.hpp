#pragma once
// Receives display-link network video streams as live layers.
namespace orvane_display {

class OrvaneDisplayLayerManager {
public:
    OrvaneDisplayLayerManager() = default;
};

}  // namespace orvane_display
