#pragma once
// GPU copies of rendered textures that stay valid after the renderer reuses
// its targets, committed and not waited for. Three lanes ("snapshot",
// "atlas", "stream") each bound how many copies may be in flight, so a
// backlog of one kind never starves another; a full lane refuses the copy
// with a backpressure error and the caller keeps its previous copy.
#include <array>
#include <atomic>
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
#include "screen_assembly/async_blit_limits.hpp"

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

std::string_view async_blit_lane_tag(AsyncBlitLane lane);

// With the queue's lock held: drops finished copies from the front, stopping
// at the first unfinished one.
void drain_completed_async_blits(InflightCopies& buffers);

// The three lanes of one renderer, with their limits fixed at creation. Each
// lane logs once, on the first copy it takes, that its throttle is on.
class AsyncBlitLanes {
public:
    explicit AsyncBlitLanes(AsyncBlitLimits limits) : limits_(limits) {}
    AsyncBlitLanes(const AsyncBlitLanes&) = delete;
    AsyncBlitLanes& operator=(const AsyncBlitLanes&) = delete;

    std::size_t base_max_inflight() const { return limits_.base; }
    std::size_t max_inflight(AsyncBlitLane lane) const;
    AsyncBlitQueue& queue(AsyncBlitLane lane) { return queues_[index(lane)]; }
    std::string_view tag(AsyncBlitLane lane) const { return async_blit_lane_tag(lane); }

    // Whether the lane has room now; reserves nothing.
    bool try_acquire_slot(AsyncBlitLane lane);
    // Takes the committed copy into the lane when it has room. A refused copy
    // stays with the caller, which waits for it (its GPU work runs regardless).
    bool track(std::unique_ptr<InflightCopy>& buffer, AsyncBlitLane lane);

private:
    static std::size_t index(AsyncBlitLane lane) { return static_cast<std::size_t>(lane); }

    AsyncBlitLimits limits_;
    std::array<AsyncBlitQueue, 3> queues_;  // snapshot, atlas, stream
    std::array<std::atomic<bool>, 3> throttle_logged_{};
};

// The lanes' track(), under the name the copying code uses.
bool track_async_blit_command_buffer(AsyncBlitLanes& lanes, std::unique_ptr<InflightCopy>& buffer, AsyncBlitLane lane);

// The copy lands in texture_cache[key] (BGRA8, the source's size).
common::Result<platform::gpu::TexturePtr> snapshot_texture_for_stream(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes,
                                                            const platform::gpu::Texture& source, const std::string& key,
                                                            BlitTextureCache& texture_cache, bool wait_for_completion);
common::Result<void> snapshot_texture_for_atlas(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes, const platform::gpu::Texture& source,
                                                const std::string& key, BlitTextureCache& texture_cache);
// The copy keeps the source's pixel format.
common::Result<void> snapshot_texture_for_output_mapping(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes,
                                                         const platform::gpu::Texture& source, const std::string& key,
                                                         BlitTextureCache& texture_cache);

}  // namespace screen_assembly
