#pragma once
// Receives NDI sources as live layers. The state keeps it behind a mutex
// that poisons; the NDI library and its receiver join it with the live inputs.
namespace ndi {

class NdiLayerManager {
public:
    NdiLayerManager() = default;
};

}  // namespace ndi
