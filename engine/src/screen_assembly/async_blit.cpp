#include "screen_assembly/async_blit.hpp"

#include <algorithm>
#include <charconv>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/texture_blit.hpp"

namespace screen_assembly {

namespace {

// A copy that must be complete before the caller goes on is waited for at
// most this long: a stuck driver slows the loop, it never stops it.
constexpr std::chrono::milliseconds kCopyWaitTimeout{1000};
// A copy its lane had no room to track is already committed and runs
// anyway; the tick waits only briefly for it instead of a frame or more.
constexpr std::chrono::milliseconds kUntrackedCopyWait{2};

struct Operation {
    AsyncBlitLane lane;
    std::string_view kind;  // "stream", "atlas", "output-mapping"
    std::string_view backpressure;  // message start
};

constexpr Operation kStream{AsyncBlitLane::Stream, "stream", "Stream snapshot backpressure for '"};
constexpr Operation kAtlas{AsyncBlitLane::Atlas, "atlas", "Atlas snapshot backpressure for '"};
constexpr Operation kOutputMapping{AsyncBlitLane::Snapshot, "output-mapping",
                                   "Output mapping snapshot backpressure for '"};

std::optional<std::size_t> parse_limit(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string_view text = common::trim_unicode_whitespace(*value);
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(parsed, 1, 24));
}

std::string empty_message(const Operation& op, const std::string& key, const platform::gpu::Texture& source) {
    std::string message = "Cannot snapshot empty ";
    message.append(op.kind).append(" texture '").append(key).append("' (");
    message.append(std::to_string(source.width())).append("x").append(std::to_string(source.height())).append(")");
    return message;
}

std::string backpressure_message(const Operation& op, const std::string& key) {
    std::string message(op.backpressure);
    message.append(key).append("' (async blit queue full)");
    return message;
}

// The cache entry for the key at the source's size (and format), made anew
// when missing or different. A new texture starts black so that a copy the
// lane refuses never shows uninitialised memory.
common::Result<platform::gpu::TexturePtr> cache_entry(platform::gpu::Device& device, const platform::gpu::Texture& source,
                                            const std::string& key, BlitTextureCache& cache,
                                            platform::gpu::PixelFormat format) {
    if (const auto found = cache.find(key); found != cache.end() && found->second &&
                                            found->second->width() == source.width() &&
                                            found->second->height() == source.height() &&
                                            found->second->format() == format) {
        return found->second;
    }
    auto created = platform::gpu::Texture::create(device, source.width(), source.height(), format);
    if (!created) {
        cache.erase(key);
        return common::fail(created.error());
    }
    device.clear(**created, {0.0f, 0.0f, 0.0f, 1.0f});
    cache.insert_or_assign(key, *created);
    return *created;
}

class FenceCopy final : public InflightCopy {
public:
    explicit FenceCopy(std::unique_ptr<platform::gpu::Fence> fence) : fence_(std::move(fence)) {}
    bool finished() const override { return fence_->is_signalled(); }
    bool wait(std::chrono::milliseconds timeout) const override { return fence_->wait(timeout); }

private:
    std::unique_ptr<platform::gpu::Fence> fence_;
};

void commit_and_track(platform::gpu::Device& device, AsyncBlitLanes& lanes, AsyncBlitLane lane) {
    std::unique_ptr<InflightCopy> buffer = commit_inflight_copy(device);
    if (!lanes.track(buffer, lane)) buffer->wait(kUntrackedCopyWait);
}

// The three copies differ in lane, target format and when the lane is asked.
common::Result<platform::gpu::TexturePtr> snapshot(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes,
                                         const platform::gpu::Texture& source,
                                         const std::string& key, BlitTextureCache& cache, const Operation& op,
                                         platform::gpu::PixelFormat format, bool wait_for_completion) {
    if (source.width() == 0 || source.height() == 0) return common::fail(empty_message(op, key, source));
    platform::gpu::Device& device = engine.metal_device().device();
    auto target = cache_entry(device, source, key, cache, format);
    if (!target) return common::fail(target.error());
    if (wait_for_completion) {
        blit_texture(device, source, **target);
        device.commit()->wait(kCopyWaitTimeout);
        return *target;
    }
    // GL cannot drop recorded work, so every lane is asked before the copy
    // is recorded; a refused copy leaves the cached picture as it was.
    if (!lanes.try_acquire_slot(op.lane)) return common::fail(backpressure_message(op, key));
    blit_texture(device, source, **target);
    commit_and_track(device, lanes, op.lane);
    return *target;
}

}  // namespace

std::unique_ptr<InflightCopy> commit_inflight_copy(platform::gpu::Device& device) {
    return std::make_unique<FenceCopy>(device.commit());
}

AsyncBlitLimits async_blit_limits_from(const AsyncBlitLimitSettings& settings) {
    AsyncBlitLimits result;
    result.base = parse_limit(settings.base).value_or(6);
    const std::size_t half = std::max<std::size_t>(result.base / 2, 2);
    result.snapshot = parse_limit(settings.snapshot).value_or(result.base);
    result.stream = parse_limit(settings.stream).value_or(half);
    result.atlas = parse_limit(settings.atlas).value_or(half);
    return result;
}

std::size_t AsyncBlitLanes::max_inflight(AsyncBlitLane lane) const {
    switch (lane) {
        case AsyncBlitLane::Snapshot: return limits_.snapshot;
        case AsyncBlitLane::Atlas: return limits_.atlas;
        case AsyncBlitLane::Stream: break;
    }
    return limits_.stream;
}

std::string_view async_blit_lane_tag(AsyncBlitLane lane) {
    switch (lane) {
        case AsyncBlitLane::Snapshot: return "snapshot";
        case AsyncBlitLane::Atlas: return "atlas";
        case AsyncBlitLane::Stream: break;
    }
    return "stream";
}

void drain_completed_async_blits(InflightCopies& buffers) {
    while (!buffers.empty() && (!buffers.front() || buffers.front()->finished())) buffers.pop_front();
}

bool AsyncBlitLanes::try_acquire_slot(AsyncBlitLane lane) {
    AsyncBlitQueue& lane_queue = queue(lane);
    const std::scoped_lock lock(lane_queue.mutex);
    drain_completed_async_blits(lane_queue.buffers);
    return lane_queue.buffers.size() < max_inflight(lane);
}

bool AsyncBlitLanes::track(std::unique_ptr<InflightCopy>& buffer, AsyncBlitLane lane) {
    const std::size_t max = max_inflight(lane);
    AsyncBlitQueue& lane_queue = queue(lane);
    const std::scoped_lock lock(lane_queue.mutex);
    drain_completed_async_blits(lane_queue.buffers);
    if (lane_queue.buffers.size() >= max) return false;
    if (!throttle_logged_[index(lane)].exchange(true)) {
        std::string line = "[AsyncBlit] In-flight command-buffer throttle enabled lane=";
        line.append(tag(lane)).append(" (max=").append(std::to_string(max)).append(")");
        common::log_info(line);
    }
    lane_queue.buffers.push_back(std::move(buffer));
    return true;
}

bool track_async_blit_command_buffer(AsyncBlitLanes& lanes, std::unique_ptr<InflightCopy>& buffer, AsyncBlitLane lane) {
    return lanes.track(buffer, lane);
}

common::Result<platform::gpu::TexturePtr> snapshot_texture_for_stream(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes,
                                                            const platform::gpu::Texture& source, const std::string& key,
                                                            BlitTextureCache& texture_cache, bool wait_for_completion) {
    return snapshot(engine, lanes, source, key, texture_cache, kStream, platform::gpu::PixelFormat::bgra8, wait_for_completion);
}

common::Result<void> snapshot_texture_for_atlas(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes, const platform::gpu::Texture& source,
                                                const std::string& key, BlitTextureCache& texture_cache) {
    auto done = snapshot(engine, lanes, source, key, texture_cache, kAtlas, platform::gpu::PixelFormat::bgra8, false);
    if (!done) return common::fail(done.error());
    return {};
}

common::Result<void> snapshot_texture_for_output_mapping(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes,
                                                         const platform::gpu::Texture& source, const std::string& key,
                                                         BlitTextureCache& texture_cache) {
    auto done = snapshot(engine, lanes, source, key, texture_cache, kOutputMapping, source.format(), false);
    if (!done) return common::fail(done.error());
    return {};
}

}  // namespace screen_assembly
