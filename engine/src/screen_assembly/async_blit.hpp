#pragma once
// GPU copies of rendered textures that stay valid after the renderer reuses
// its targets, committed and not waited for. Three lanes ("snapshot",
// "atlas", "stream") each bound how many copies may be in flight, so a
// backlog of one kind never starves another; a full lane refuses the copy
// with a backpressure error and the caller keeps its previous copy.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/result.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {
class MetalEngine;
}

namespace screen_assembly {

enum class AsyncBlitLane : std::uint8_t { Snapshot = 0, Atlas = 1, Stream = 2 };

// Caller-owned copies by key ("main:pgm" …), one map per purpose.
using BlitTextureCache = std::unordered_map<std::string, platform::gpu::TexturePtr>;

// One committed copy: done when the GPU has passed it (polled, never waited
// on in the normal case).
class InflightCopy {
public:
    virtual ~InflightCopy() = default;
    virtual bool finished() const = 0;
    // False when the time-out passed first.
    virtual bool wait(std::chrono::milliseconds timeout) const = 0;
};

// The copies recorded so far, committed as one batch.
std::unique_ptr<InflightCopy> commit_inflight_copy(platform::gpu::Device& device);

using InflightCopies = std::deque<std::unique_ptr<InflightCopy>>;

struct AsyncBlitQueue {
    std::mutex mutex;
    InflightCopies buffers;  // committed copies, oldest first
};

// The four OV_ASYNC_BLIT_MAX_INFLIGHT* values as read from the environment.
struct AsyncBlitLimitSettings {
    std::optional<std::string> base;
    std::optional<std::string> snapshot;
    std::optional<std::string> atlas;
    std::optional<std::string> stream;
};
struct AsyncBlitLimits {
    std::size_t base = 6;
    std::size_t snapshot = 6;
    std::size_t atlas = 3;
    std::size_t stream = 3;
};
AsyncBlitLimits async_blit_limits_from(const AsyncBlitLimitSettings& settings);

// Read from the environment once per process.
std::size_t async_blit_base_max_inflight();
std::size_t async_blit_max_inflight(AsyncBlitLane lane);
AsyncBlitQueue& async_blit_inflight_queue(AsyncBlitLane lane);
std::string_view async_blit_lane_tag(AsyncBlitLane lane);

// With the queue's lock held: drops finished copies from the front, stopping
// at the first unfinished one.
void drain_completed_async_blits(InflightCopies& buffers);
// Whether the lane has room now; reserves nothing.
bool async_blit_try_acquire_slot(AsyncBlitLane lane);
// Takes the committed copy into the lane when it has room. A refused copy
// stays with the caller, which waits for it (its GPU work runs regardless).
bool track_async_blit_command_buffer(std::unique_ptr<InflightCopy>& buffer, AsyncBlitLane lane);

// The copy lands in texture_cache[key] (BGRA8, the source's size).
common::Result<platform::gpu::TexturePtr> snapshot_texture_for_stream(metal_engine::MetalEngine& engine,
                                                            const platform::gpu::Texture& source, const std::string& key,
                                                            BlitTextureCache& texture_cache, bool wait_for_completion);
common::Result<void> snapshot_texture_for_atlas(metal_engine::MetalEngine& engine, const platform::gpu::Texture& source,
                                                const std::string& key, BlitTextureCache& texture_cache);
// The copy keeps the source's pixel format.
common::Result<void> snapshot_texture_for_output_mapping(metal_engine::MetalEngine& engine,
                                                         const platform::gpu::Texture& source, const std::string& key,
                                                         BlitTextureCache& texture_cache);

}  // namespace screen_assembly
