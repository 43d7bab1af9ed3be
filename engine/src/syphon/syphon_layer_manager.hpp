#pragma once
// Receives Syphon servers as live layers; on Linux the bridge reports
// "not available" through its normal error path once sources are attached.
namespace syphon {

class SyphonLayerManager {
public:
    SyphonLayerManager() = default;
};

}  // namespace syphon
