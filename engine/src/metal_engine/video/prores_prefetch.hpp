#pragma once
// ProRes clips decode ahead in short runs ("chunks") on worker threads: a
// forward chunk is a run of frames from a start time; a reverse chunk the
// run that precedes an anchor, thinned to every n-th frame. Workers are
// cancellable and at most two run per clip, so rapid seeks cannot pile up
// threads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "metal_engine/video/video_frame.hpp"

namespace metal_engine::video {

using FrameChunk = std::vector<VideoFrame>;

// `cancelled`, when given, is checked between frames; a cancelled build fails with "cancelled".
common::Result<FrameChunk> build_prores_forward_chunk(const std::filesystem::path& path, bool bgra_output,
                                                      int max_frames, double start, double frame_interval,
                                                      double duration, double stop_at,
                                                      const std::atomic<bool>* cancelled = nullptr);
common::Result<FrameChunk> build_prores_reverse_chunk(const std::filesystem::path& path, bool bgra_output,
                                                      int max_frames, std::int64_t stride, double anchor,
                                                      double frame_interval, double duration,
                                                      const std::atomic<bool>* cancelled = nullptr);

// The prefetch workers of one clip. A new request beyond two in flight is
// refused; cancel_all raises every running worker's cancel flag (their late
// results are dropped) and the destructor joins them all.
class PrefetchWorkers {
public:
    static constexpr std::size_t kMaxInFlight = 2;
    using Job = std::function<void(const std::atomic<bool>& cancelled)>;

    PrefetchWorkers() = default;
    ~PrefetchWorkers();
    PrefetchWorkers(const PrefetchWorkers&) = delete;
    PrefetchWorkers& operator=(const PrefetchWorkers&) = delete;

    // False when two workers are already running (the job is not started).
    bool start(std::string thread_name, Job job);
    void cancel_all();
    std::size_t in_flight() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void reap_finished_locked();

    mutable std::mutex mutex_;
    std::vector<Worker> workers_;
};

}  // namespace metal_engine::video
