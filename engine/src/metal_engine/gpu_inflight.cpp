#include "metal_engine/gpu_inflight.hpp"

#include <algorithm>
#include <cmath>

#include "common/logging.hpp"

namespace metal_engine {

CommandBuffer commit_command_buffer(platform::gpu::Device& device, std::unique_ptr<platform::gpu::GpuTimer> timer) {
    if (timer) timer->end();
    CommandBuffer buffer;
    buffer.fence = device.commit();
    buffer.timer = std::move(timer);
    return buffer;
}

bool command_buffer_finished(const CommandBuffer& buffer) {
    return !buffer.fence || buffer.fence->is_signalled();
}

std::optional<GpuInterval> command_buffer_gpu_interval(const CommandBuffer& buffer) {
    if (!buffer.timer) return std::nullopt;
    const auto times = buffer.timer->interval_secs();
    if (!times) return std::nullopt;
    const auto [start, end] = *times;
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start)) return std::nullopt;
    return GpuInterval{start, end};
}

double compute_union_busy_secs(std::vector<GpuInterval> intervals, double window_start, double window_end) {
    std::vector<GpuInterval> clipped;
    clipped.reserve(intervals.size());
    for (const auto& interval : intervals) {
        const double start = std::max(interval.start, window_start);
        const double end = std::min(interval.end, window_end);
        if (start < end) clipped.push_back({start, end});
    }
    if (clipped.empty()) return 0.0;
    std::stable_sort(clipped.begin(), clipped.end(), [](const GpuInterval& a, const GpuInterval& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    double total = 0.0;
    GpuInterval run = clipped.front();
    for (std::size_t i = 1; i < clipped.size(); ++i) {
        if (clipped[i].start <= run.end) {
            run.end = std::max(run.end, clipped[i].end);
        } else {
            total += std::max(run.end - run.start, 0.0);
            run = clipped[i];
        }
    }
    total += std::max(run.end - run.start, 0.0);
    return total;
}

void update_gpu_util_tracker(GpuUtilTracker& tracker) {
    if (tracker.intervals.empty()) return;
    double latest = tracker.intervals.front().end;
    for (const auto& interval : tracker.intervals) latest = std::max(latest, interval.end);
    if (!std::isfinite(latest)) return;
    const double window_start = latest - 1.0;
    std::erase_if(tracker.intervals, [&](const GpuInterval& interval) { return interval.end < window_start; });
    const double busy = compute_union_busy_secs(tracker.intervals, window_start, latest);
    const double percent = std::clamp(busy / 1.0 * 100.0, 0.0, 100.0);
    tracker.utilization_percent = tracker.utilization_percent * 0.7 + percent * 0.3;
}

void record_gpu_interval(GpuUtilTracker& tracker, GpuInterval interval, std::chrono::steady_clock::time_point now) {
    tracker.intervals.push_back(interval);
    tracker.last_sample_at = now;
    update_gpu_util_tracker(tracker);
}

double gpu_utilization_percent_at(GpuUtilTracker& tracker, std::chrono::steady_clock::time_point now) {
    update_gpu_util_tracker(tracker);
    if (now - tracker.last_sample_at >= std::chrono::seconds(2)) return 0.0;
    return std::clamp(tracker.utilization_percent, 0.0, 100.0);
}

void GpuBusyTime::record_completed(const CommandBuffer& buffer) {
    const auto interval = command_buffer_gpu_interval(buffer);
    if (!interval) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (!tracker_) tracker_.emplace(now);
    record_gpu_interval(*tracker_, *interval, now);
}

double GpuBusyTime::utilization_percent_snapshot() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (!tracker_) tracker_.emplace(now);
    return gpu_utilization_percent_at(*tracker_, now);
}

void InflightCommandBuffers::drain_completed() {
    std::size_t finished = 0;
    while (finished < buffers_.size() && command_buffer_finished(buffers_[finished])) {
        busy_time_->record_completed(buffers_[finished]);
        ++finished;
    }
    buffers_.erase(buffers_.begin(), buffers_.begin() + static_cast<std::ptrdiff_t>(finished));
}

void InflightCommandBuffers::wait_and_pop_front() {
    CommandBuffer oldest = std::move(buffers_.front());
    buffers_.erase(buffers_.begin());
    // A batch that did not finish in time is given up uncounted (the fence
    // logs the time-out): its timestamps are not available.
    if (!oldest.fence || oldest.fence->wait(kGpuWaitTimeout)) {
        busy_time_->record_completed(oldest);
    }
}

void InflightCommandBuffers::throttle() {
    drain_completed();
    while (buffers_.size() >= max_inflight_) {
        wait_and_pop_front();
        drain_completed();
    }
}

bool InflightCommandBuffers::make_room(std::chrono::milliseconds wait) {
    drain_completed();
    while (buffers_.size() >= max_inflight_) {
        const CommandBuffer& oldest = buffers_.front();
        if (oldest.fence && !oldest.fence->wait_unlogged(wait)) return false;
        busy_time_->record_completed(oldest);
        buffers_.erase(buffers_.begin());
        drain_completed();
    }
    return true;
}

void InflightCommandBuffers::push(CommandBuffer buffer) {
    throttle();
    buffers_.push_back(std::move(buffer));
}

void InflightCommandBuffers::drain_all() {
    while (!buffers_.empty()) wait_and_pop_front();
}

void EngineInflightQueue::track(CommandBuffer buffer) {
    std::lock_guard lock(mutex_);
    queue_.throttle();
    if (!backpressure_logged_) {
        backpressure_logged_ = true;
        common::log_info("[MetalEngine] In-flight command-buffer throttle enabled (max=" +
                         std::to_string(queue_.max_inflight()) + ")");
    }
    queue_.push(std::move(buffer));
}

std::size_t EngineInflightQueue::size() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace metal_engine
