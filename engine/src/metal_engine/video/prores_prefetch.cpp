#include "metal_engine/video/prores_prefetch.hpp"

#include <algorithm>
#include <cmath>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "metal_engine/video/fallback_video_reader.hpp"
#include "metal_engine/video/playback_tuning.hpp"

namespace metal_engine::video {

common::Result<FrameChunk> build_prores_forward_chunk(VideoOutputFormat& format, const std::filesystem::path& path,
                                                      bool bgra_output,
                                                      int max_frames, double start, double frame_interval,
                                                      double duration, double stop_at,
                                                      const std::atomic<bool>* cancelled,
                                                      std::shared_ptr<const platform::av::ReaderFaults> faults) {
    start = std::max(start, 0.0);
    const std::size_t capacity = static_cast<std::size_t>(std::max(max_frames, 2));
    auto reader = FallbackAssetVideoReader::create(format, path, bgra_output, start, duration, std::move(faults));
    if (!reader) return common::fail("failed to create ProRes forward chunk reader");
    const double tolerance = std::clamp(1.5 * frame_interval, 0.004, 0.09);
    const double limit = std::isfinite(stop_at) ? stop_at + tolerance : std::numeric_limits<double>::infinity();
    FrameChunk chunk;
    while (auto frame = reader->pull_next_frame(start)) {
        if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) return common::fail("cancelled");
        const double t = std::isfinite(frame->timestamp()) && frame->timestamp() >= 0.0 ? frame->timestamp() : start;
        if (t + tolerance < start) continue;
        if (t > limit) break;
        frame->set_timestamp(t);
        chunk.push_back(std::move(*frame));
        if (chunk.size() >= capacity) break;
    }
    if (chunk.empty()) return common::fail("empty forward chunk");
    return chunk;
}

common::Result<FrameChunk> build_prores_reverse_chunk(VideoOutputFormat& format, const std::filesystem::path& path,
                                                      bool bgra_output,
                                                      int max_frames, std::int64_t stride, double anchor,
                                                      double frame_interval, double duration,
                                                      const std::atomic<bool>* cancelled,
                                                      std::shared_ptr<const platform::av::ReaderFaults> faults) {
    anchor = std::max(anchor, 0.0);
    const std::size_t capacity = static_cast<std::size_t>(std::max(max_frames, 2));
    stride = std::max<std::int64_t>(stride, 1);
    const double start =
        std::max(anchor - frame_interval * static_cast<double>(stride) * static_cast<double>(capacity + 2), 0.0);
    auto reader = FallbackAssetVideoReader::create(format, path, bgra_output, start, duration, std::move(faults));
    if (!reader) return common::fail("failed to create ProRes reverse chunk reader");
    const double tolerance = playback_tuning::prores_reverse_anchor_tolerance(frame_interval);
    std::uint64_t count = 0;
    FrameChunk chunk;
    while (auto frame = reader->pull_next_frame(anchor)) {
        if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) return common::fail("cancelled");
        const double t = std::isfinite(frame->timestamp()) && frame->timestamp() >= 0.0 ? frame->timestamp() : anchor;
        if (t > anchor + tolerance) break;
        if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
        const bool keep = count == 1 || anchor - t <= frame_interval * static_cast<double>(stride) ||
                          count % static_cast<std::uint64_t>(stride) == 0;
        if (!keep) continue;
        frame->set_timestamp(t);
        chunk.push_back(std::move(*frame));
        while (chunk.size() > capacity) chunk.erase(chunk.begin());
    }
    if (chunk.empty()) return common::fail("empty reverse chunk");
    return chunk;
}

PrefetchWorkers::~PrefetchWorkers() {
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) {
        worker.cancelled->store(true);
        if (worker.thread.joinable()) worker.thread.join();
    }
}

void PrefetchWorkers::reap_finished_locked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool PrefetchWorkers::start(std::string thread_name, Job job) {
    return start(std::move(thread_name), std::make_shared<std::atomic<bool>>(false), std::move(job));
}

bool PrefetchWorkers::start(std::string thread_name, std::shared_ptr<std::atomic<bool>> cancelled, Job job) {
    std::lock_guard lock(mutex_);
    reap_finished_locked();
    if (workers_.size() >= kMaxInFlight) return false;
    Worker worker;
    worker.cancelled = std::move(cancelled);
    worker.finished = std::make_shared<std::atomic<bool>>(false);
    worker.thread = common::OwnedThread(std::move(thread_name), [job = std::move(job), cancelled = worker.cancelled,
                                                                 finished = worker.finished] {
        try {
            job(*cancelled);
        } catch (const std::exception& error) {
            common::log_error(std::string("[MetalVideoDecoder] ✗ Prefetch worker failed: ") + error.what());
        } catch (...) {
            common::log_error("[MetalVideoDecoder] ✗ Prefetch worker failed");
        }
        finished->store(true);
    });
    workers_.push_back(std::move(worker));
    return true;
}

void PrefetchWorkers::cancel_all() {
    std::lock_guard lock(mutex_);
    for (Worker& worker : workers_) worker.cancelled->store(true);
    reap_finished_locked();
}

std::size_t PrefetchWorkers::in_flight() const {
    std::lock_guard lock(mutex_);
    std::size_t running = 0;
    for (const Worker& worker : workers_) running += worker.finished->load() ? 0 : 1;
    return running;
}

}  // namespace metal_engine::video
