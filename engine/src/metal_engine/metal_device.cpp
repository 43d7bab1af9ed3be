#include "metal_engine/metal_device.hpp"

#include "metal_engine/compositor_settings.hpp"

namespace metal_engine {

common::Result<std::shared_ptr<MetalDevice>> MetalDevice::create(void* native_display,
                                                                 std::size_t engine_max_inflight) {
    auto device = platform::gpu::Device::create(native_display);
    if (!device) {
        return common::fail("No Metal device available: " + device.error());
    }
    return std::shared_ptr<MetalDevice>(new MetalDevice(std::move(*device), engine_max_inflight));
}

MetalDevice::MetalDevice(std::shared_ptr<platform::gpu::Device> device, std::size_t engine_max_inflight)
    : device_(std::move(device)),
      gpu_busy_time_(std::make_shared<GpuBusyTime>()),
      engine_inflight_(engine_max_inflight, *gpu_busy_time_) {}

void MetalDevice::commit_tracked() {
    engine_inflight_.track(commit_command_buffer(*device_, nullptr));
}

}  // namespace metal_engine
