#include "metal_engine/metal_device.hpp"

#include "metal_engine/gpu_inflight.hpp"

namespace metal_engine {

common::Result<std::shared_ptr<MetalDevice>> MetalDevice::create(void* native_display) {
    auto device = platform::gpu::Device::create(native_display);
    if (!device) {
        return common::fail("No Metal device available: " + device.error());
    }
    return std::shared_ptr<MetalDevice>(new MetalDevice(std::move(*device)));
}

void MetalDevice::commit_tracked() {
    track_metal_engine_command_buffer(commit_command_buffer(*device_, nullptr));
}

}  // namespace metal_engine
