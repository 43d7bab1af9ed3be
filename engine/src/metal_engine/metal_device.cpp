#include "metal_engine/metal_device.hpp"

#include "metal_engine/gpu_inflight.hpp"

namespace metal_engine {

common::Result<std::shared_ptr<MetalDevice>> MetalDevice::create(void* native_display,
                                                                 std::size_t engine_max_inflight) {
    auto device = platform::gpu::Device::create(native_display);
    if (!device) {
        return common::fail("No Metal device available: " + device.error());
    }
    return std::shared_ptr<MetalDevice>(new MetalDevice(std::move(*device), engine_max_inflight));
}

void MetalDevice::commit_tracked() {
    track_metal_engine_command_buffer(commit_command_buffer(*device_, nullptr), engine_max_inflight_);
}

}  // namespace metal_engine
