#pragma once
// A composition's shared surface: a shared-memory segment other processes
// open by id, filled from the GPU by asynchronous readback. Two readbacks
// alternate so that a frame is written out when the next one starts, without
// waiting on the frame just drawn.
#include <array>
#include <cstdint>
#include <memory>

#include "common/result.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/surface/shared_surface.hpp"

namespace metal_engine {

class SurfaceOutput {
public:
    // Fails for a pixel format the shared surfaces do not carry (the
    // compositor then works without a surface).
    static common::Result<std::unique_ptr<SurfaceOutput>> create(platform::surface::SurfaceRegistry& registry,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 platform::gpu::PixelFormat format);

    std::uint32_t id() const { return surface_->id(); }
    std::uint32_t width() const { return surface_->info().width; }
    std::uint32_t height() const { return surface_->info().height; }

    // Queues a readback of the texture (same size as the surface).
    void start_copy(const platform::gpu::Texture& texture);
    // Writes every readback still queued, oldest first (bounded waits).
    void flush();

private:
    struct Slot {
        platform::gpu::PboReadback readback;
        bool pending = false;
    };
    void finish(Slot& slot);
    std::unique_ptr<platform::surface::SharedSurface> surface_;
    std::array<Slot, 2> slots_;
    std::size_t next_slot_ = 0;
};

}  // namespace metal_engine
