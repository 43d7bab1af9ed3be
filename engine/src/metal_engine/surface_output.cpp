#include "metal_engine/surface_output.hpp"

#include "common/logging.hpp"
#include "metal_engine/gpu_inflight.hpp"

namespace metal_engine {

common::Result<std::unique_ptr<SurfaceOutput>> SurfaceOutput::create(platform::surface::SurfaceRegistry& registry,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     platform::gpu::PixelFormat format) {
    platform::surface::SurfaceFormat surface_format = platform::surface::SurfaceFormat::bgra8;
    if (format == platform::gpu::PixelFormat::rgba16f) {
        surface_format = platform::surface::SurfaceFormat::rgba16f;
    } else if (format != platform::gpu::PixelFormat::bgra8) {
        return common::fail("unsupported pixel format");
    }
    auto created = platform::surface::SharedSurface::create(registry, width, height, surface_format);
    if (!created) return common::fail(created.error());
    std::unique_ptr<SurfaceOutput> output(new SurfaceOutput());
    output->surface_ = std::move(*created);
    return output;
}

void SurfaceOutput::finish(Slot& slot) {
    if (!slot.pending) return;
    slot.pending = false;
    if (auto pixels = slot.readback.take(kGpuWaitTimeout)) {
        surface_->write(*pixels);
    }
}

void SurfaceOutput::start_copy(const platform::gpu::Texture& texture) {
    if (texture.width() != width() || texture.height() != height()) return;
    // The slot being reused holds the older of the two frames, so frames
    // reach the surface in order while the newer readback keeps running.
    Slot& slot = slots_[next_slot_];
    next_slot_ = (next_slot_ + 1) % slots_.size();
    finish(slot);
    slot.readback.start(texture);
    slot.pending = true;
}

void SurfaceOutput::flush() {
    finish(slots_[next_slot_]);
    finish(slots_[(next_slot_ + 1) % slots_.size()]);
}

}  // namespace metal_engine
