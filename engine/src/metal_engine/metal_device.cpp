#include "metal_engine/metal_device.hpp"

namespace metal_engine {
namespace {
// A frame that has not finished on the GPU after this long is reported and
// the loop goes on rather than waiting for ever.
constexpr std::chrono::milliseconds kInflightWait{250};
}  // namespace

common::Result<std::shared_ptr<MetalDevice>> MetalDevice::create(void* native_display) {
    auto device = gpu::Device::create(native_display);
    if (!device) {
        return common::fail("No Metal device available: " + device.error());
    }
    return std::shared_ptr<MetalDevice>(new MetalDevice(std::move(*device)));
}

void MetalDevice::commit_tracked() {
    inflight_.throttle(kInflightWait);
    inflight_.push(device_->commit());
}

}  // namespace metal_engine
