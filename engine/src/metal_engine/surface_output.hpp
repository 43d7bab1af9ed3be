#pragma once
// A composition's shared surface: a shared-memory segment other processes
// open by id, filled from the GPU by asynchronous readback while a reader
// looks at it. A small ring of readbacks lets a frame be written out a tick
// or two after it was drawn, oldest first, without waiting on the frame just
// drawn; each is mapped and copied straight into the segment.
#include <array>
#include <chrono>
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

    // Takes the frame just drawn into `texture` (same size as the surface).
    // Writes the readbacks the GPU has finished, then, when a reader looked
    // lately (as of `now`), queues a readback of the texture; when every
    // slot is still busy after a short wait the oldest is given up rather
    // than stalling the tick. With no reader nothing is read back: the
    // texture is only remembered, for flush.
    void start_copy(const platform::gpu::TexturePtr& texture, std::chrono::steady_clock::time_point now);
    // Leaves the surface holding the newest frame: writes every readback
    // still queued, oldest first, and reads back the newest frame when no
    // reader took it (bounded waits, long enough for the GPU to finish).
    void flush();

    // Frames given up because the GPU had not finished their readback.
    std::uint64_t frames_skipped() const { return frames_skipped_; }
    // Readbacks started and readback buffers made, over the ring.
    std::uint64_t readbacks_started() const;
    std::uint64_t readback_buffers_made() const;

private:
    struct Slot {
        platform::gpu::PboReadback readback;
        std::uint64_t frame = 0;  // which start_copy it holds
    };
    // Writes the oldest queued readback once the GPU is done with it,
    // waiting at most `timeout`; false when it is not done. A readback that
    // could not be mapped is given up.
    bool write_oldest(std::chrono::milliseconds timeout);
    // Gives the oldest readback up: its frame never reaches the surface.
    void drop_oldest();
    void queue(const platform::gpu::Texture& texture, std::uint64_t frame);

    std::unique_ptr<platform::surface::SharedSurface> surface_;
    std::array<Slot, 3> slots_;
    std::size_t oldest_ = 0;
    std::size_t pending_count_ = 0;
    std::uint64_t frames_drawn_ = 0;
    // The newest frame nobody read back: its texture holds it until the
    // compositor draws the next one (weak, so the surface keeps no target alive).
    std::weak_ptr<platform::gpu::Texture> unread_texture_;
    std::uint64_t unread_frame_ = 0;
    std::uint64_t frames_skipped_ = 0;
};

}  // namespace metal_engine
