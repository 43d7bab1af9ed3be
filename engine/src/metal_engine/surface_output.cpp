#include "metal_engine/surface_output.hpp"

#include <string>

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

bool SurfaceOutput::write_oldest(std::chrono::milliseconds timeout) {
    if (pending_count_ == 0) return false;
    Slot& slot = slots_[oldest_];
    const bool written = slot.readback.take_into(
        timeout, [this](std::span<const std::uint8_t> pixels) { surface_->write(pixels); });
    if (!written) {
        if (slot.readback.pending()) return false;
        drop_oldest();  // the buffer could not be mapped
        return true;
    }
    // A frame drawn later was skipped for want of a reader: what the
    // surface holds now is still behind.
    if (unread_frame_ > slot.frame) surface_->mark_behind();
    oldest_ = (oldest_ + 1) % slots_.size();
    --pending_count_;
    return true;
}

void SurfaceOutput::drop_oldest() {
    oldest_ = (oldest_ + 1) % slots_.size();
    --pending_count_;
    ++frames_skipped_;
    if (common::should_emit_throttled_log("surface_output.frame_skipped", std::chrono::seconds(1))) {
        common::log_warn("[IOSurface] ⚠ Readback not finished in time, frame skipped (" +
                         std::to_string(frames_skipped_) + " so far)");
    }
}

void SurfaceOutput::queue(const platform::gpu::Texture& texture, std::uint64_t frame) {
    Slot& slot = slots_[(oldest_ + pending_count_) % slots_.size()];
    slot.readback.start(texture);
    slot.frame = frame;
    ++pending_count_;
}

void SurfaceOutput::start_copy(const platform::gpu::TexturePtr& texture, std::chrono::steady_clock::time_point now) {
    if (!texture || texture->width() != width() || texture->height() != height()) return;
    const std::uint64_t frame = ++frames_drawn_;
    // Oldest first, so frames reach the surface in the order they were drawn.
    while (write_oldest(std::chrono::milliseconds(0))) {
    }
    if (!surface_->has_reader(now)) {
        unread_texture_ = texture;
        unread_frame_ = frame;
        if (pending_count_ == 0) surface_->mark_behind();
        return;
    }
    if (pending_count_ == slots_.size() && !write_oldest(kFrameGpuWait)) {
        // The GPU is behind: the oldest frame is given up so that the loop
        // neither stalls nor stops copying.
        drop_oldest();
    }
    queue(*texture, frame);
    unread_texture_.reset();
    unread_frame_ = 0;
}

void SurfaceOutput::flush() {
    while (pending_count_ > 0) {
        if (!write_oldest(kGpuWaitTimeout)) drop_oldest();
    }
    const auto unread = unread_texture_.lock();
    if (!unread) return;
    queue(*unread, unread_frame_);
    unread_texture_.reset();
    unread_frame_ = 0;
    if (!write_oldest(kGpuWaitTimeout)) drop_oldest();
}

std::uint64_t SurfaceOutput::readbacks_started() const {
    std::uint64_t count = 0;
    for (const Slot& slot : slots_) count += slot.readback.started_count();
    return count;
}

std::uint64_t SurfaceOutput::readback_buffers_made() const {
    std::uint64_t count = 0;
    for (const Slot& slot : slots_) count += slot.readback.buffers_made();
    return count;
}

}  // namespace metal_engine
