#pragma once
// The engine's one GPU handle: the GL device, whose context lives on the
// frame-loop thread. Shared by reference count with everything that draws.
#include <memory>

#include "common/result.hpp"
#include "metal_engine/compositor_settings.hpp"
#include "metal_engine/gpu_inflight.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/surface/shared_surface.hpp"

namespace metal_engine {

class MetalDevice {
public:
    // Surfaceless when `native_display` is null, else on that X11 display
    // (output windows need their surfaces on the context's display).
    // Fails with "No Metal device available: " and the platform's reason.
    // `engine_max_inflight` bounds the engine-wide queue that commit_tracked
    // feeds; the first device of the process sets it.
    static common::Result<std::shared_ptr<MetalDevice>> create(
        void* native_display = nullptr,
        std::size_t engine_max_inflight = CompositorSwitches{}.metal_engine_max_inflight);

    platform::gpu::Device& device() { return *device_; }
    const std::shared_ptr<platform::gpu::Device>& shared_device() const { return device_; }

    // Commits recorded work into the engine-wide in-flight queue (limit from
    // OV_METAL_ENGINE_MAX_INFLIGHT), waiting (bounded) for its oldest batch
    // when the queue is full.
    void commit_tracked();

    // The shared surfaces made from this device's pictures; their segments
    // are unlinked when the device ends.
    platform::surface::SurfaceRegistry& surfaces() { return surfaces_; }

    // Where every queue that commits to this device records its GPU time.
    GpuBusyTime& gpu_busy_time() { return *gpu_busy_time_; }
    // For readers on other threads (telemetry): the figure holds no GL
    // object, so it may outlive the device.
    std::shared_ptr<GpuBusyTime> shared_gpu_busy_time() const { return gpu_busy_time_; }

    // Decoders hand the render thread CPU frames, so there is no texture
    // cache to flush; kept so that the collection pass needs no platform case.
    void flush_texture_cache() {}

private:
    MetalDevice(std::shared_ptr<platform::gpu::Device> device, std::size_t engine_max_inflight);
    // First, so it goes last: the queued batches' GL objects must not
    // outlive the context.
    std::shared_ptr<platform::gpu::Device> device_;
    platform::surface::SurfaceRegistry surfaces_;
    std::shared_ptr<GpuBusyTime> gpu_busy_time_;
    EngineInflightQueue engine_inflight_;
};

}  // namespace metal_engine
