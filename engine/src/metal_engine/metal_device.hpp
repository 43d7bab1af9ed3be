#pragma once
// The engine's one GPU handle: the GL device (context on the frame-loop
// thread) and the global queue of committed work in flight. Shared by
// reference count with everything that draws.
#include <memory>

#include "common/result.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

class MetalDevice {
public:
    // Fails with "No Metal device available: " and the platform's reason.
    static common::Result<std::shared_ptr<MetalDevice>> create(void* native_display = nullptr);

    gpu::Device& device() { return *device_; }
    const std::shared_ptr<gpu::Device>& shared_device() const { return device_; }
    gpu::InflightQueue& inflight() { return inflight_; }

    // Commits recorded work and counts it in flight, waiting for the oldest
    // batch when the queue is full.
    void commit_tracked();

private:
    explicit MetalDevice(std::shared_ptr<gpu::Device> device) : device_(std::move(device)) {}
    std::shared_ptr<gpu::Device> device_;
    gpu::InflightQueue inflight_{3};
};

}  // namespace metal_engine
