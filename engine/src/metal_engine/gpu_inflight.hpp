#pragma once
// Bounds on GPU work in flight and the GPU busy-time accounting behind the
// utilisation figure. A "command buffer" here is one committed batch: the
// fence that says when it finished and the timer that says when it ran.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/gpu.hpp"

namespace metal_engine {

// Every wait on the GPU is bounded: a stuck driver slows the loop down but
// never stops it (the batch is given up and not counted).
inline constexpr std::chrono::milliseconds kGpuWaitTimeout{1000};
// How long a live frame waits for the GPU before it is skipped instead: a
// copy or draw that is just finishing, short against any frame time.
inline constexpr std::chrono::milliseconds kFrameGpuWait{2};

struct CommandBuffer {
    std::unique_ptr<platform::gpu::Fence> fence;
    std::unique_ptr<platform::gpu::GpuTimer> timer;
};

// Ends the timer (when there is one), commits what was recorded and returns the batch.
CommandBuffer commit_command_buffer(platform::gpu::Device& device, std::unique_ptr<platform::gpu::GpuTimer> timer);
bool command_buffer_finished(const CommandBuffer& buffer);

struct GpuInterval {
    double start = 0.0;
    double end = 0.0;
};

// Only an interval with finite times and end after start counts.
std::optional<GpuInterval> command_buffer_gpu_interval(const CommandBuffer& buffer);

// Busy seconds within [window_start, window_end]: overlapping intervals count once.
double compute_union_busy_secs(std::vector<GpuInterval> intervals, double window_start, double window_end);

struct GpuUtilTracker {
    explicit GpuUtilTracker(std::chrono::steady_clock::time_point created) : last_sample_at(created) {}
    std::vector<GpuInterval> intervals;
    std::chrono::steady_clock::time_point last_sample_at;
    double utilization_percent = 0.0;
};

// Keeps the last second before the newest end and smooths the busy share in (0.7 old, 0.3 new).
void update_gpu_util_tracker(GpuUtilTracker& tracker);
// Appends an interval as recorded at `now` and updates.
void record_gpu_interval(GpuUtilTracker& tracker, GpuInterval interval, std::chrono::steady_clock::time_point now);
// 0 when nothing was recorded for 2 s or more, else the smoothed value.
double gpu_utilization_percent_at(GpuUtilTracker& tracker, std::chrono::steady_clock::time_point now);

// The GPU busy time of one device, shared by every queue that commits to it:
// each records the batches it saw finish. Thread-safe.
class GpuBusyTime {
public:
    void record_completed(const CommandBuffer& buffer);
    double utilization_percent_snapshot();

private:
    std::mutex mutex_;
    std::optional<GpuUtilTracker> tracker_;  // made at the first record or read
};

// A first-in-first-out queue of committed batches with a limit; the oldest is
// waited on (bounded) when the queue is full. Finished batches are recorded
// in the device's busy time as they leave, so `busy_time` must outlive the queue.
class InflightCommandBuffers {
public:
    InflightCommandBuffers(std::size_t max_inflight, GpuBusyTime& busy_time)
        : max_inflight_(max_inflight == 0 ? 1 : max_inflight), busy_time_(&busy_time) {}

    // Removes finished batches from the front, stopping at the first unfinished one.
    void drain_completed();
    // Returns when fewer than the limit are queued.
    void throttle();
    // Makes room for one more batch, waiting at most `wait` for the oldest;
    // false while the GPU is still behind (nothing is given up).
    bool make_room(std::chrono::milliseconds wait);
    void push(CommandBuffer buffer);
    // Waits for every queued batch, oldest first.
    void drain_all();

    std::size_t size() const { return buffers_.size(); }
    std::size_t max_inflight() const { return max_inflight_; }

private:
    void wait_and_pop_front();
    std::size_t max_inflight_;
    GpuBusyTime* busy_time_;
    std::vector<CommandBuffer> buffers_;
};

// The engine-wide queue of GPU work outside the compositors. The first batch
// it sees logs the throttle's line once.
class EngineInflightQueue {
public:
    EngineInflightQueue(std::size_t max_inflight, GpuBusyTime& busy_time) : queue_(max_inflight, busy_time) {}
    void track(CommandBuffer buffer);
    std::size_t size();

private:
    std::mutex mutex_;
    InflightCommandBuffers queue_;
    bool backpressure_logged_ = false;
};

}  // namespace metal_engine
