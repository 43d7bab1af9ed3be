#include "metal_engine/image_decode_workers.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "common/logging.hpp"
#include "common/text.hpp"

namespace metal_engine {

std::size_t image_decode_worker_count(std::optional<std::string_view> configured, unsigned cpu_count) {
    const std::size_t fallback = cpu_count == 0 ? 2 : std::clamp<std::size_t>(cpu_count, 2, 4);
    if (!configured) return fallback;
    const std::string text(common::trim_unicode_whitespace(*configured));
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        // Too large for 64 bits is still a whole number, and clamps.
        if (error == std::errc::result_out_of_range && end == text.data() + text.size()) return 8;
        return fallback;
    }
    return std::clamp<std::uint64_t>(value, 1, 8);
}

std::size_t image_upload_budget(std::size_t waiting) {
    if (waiting > 7) return 3;
    if (waiting > 2) return 2;
    return 1;
}

std::vector<std::uint8_t> PixelBufferPool::take(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    const auto fits = std::ranges::find_if(buffers_, [&](const auto& buffer) { return buffer.capacity() >= bytes; });
    if (fits == buffers_.end()) return {};
    std::vector<std::uint8_t> taken = std::move(*fits);
    buffers_.erase(fits);
    return taken;
}

void PixelBufferPool::give_back(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() == 0) return;
    std::lock_guard lock(mutex_);
    buffers_.push_back(std::move(buffer));
    // The oldest go first while over either limit.
    const auto total = [&] {
        std::size_t bytes = 0;
        for (const auto& kept : buffers_) bytes += kept.capacity();
        return bytes;
    };
    while (buffers_.size() > kMaxBuffers || (!buffers_.empty() && total() > kMaxBytes)) buffers_.erase(buffers_.begin());
}

std::size_t PixelBufferPool::kept() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

common::Result<std::unique_ptr<ImageDecodeWorkers>> ImageDecodeWorkers::start(std::size_t count, DecodeFn decode) {
    std::unique_ptr<ImageDecodeWorkers> pool(new ImageDecodeWorkers(std::move(decode)));
    for (std::size_t index = 0; index < count; ++index) {
        auto worker = std::make_unique<Worker>();
        Worker& started = *worker;
        pool->workers_.push_back(std::move(worker));
        try {
            started.thread = common::OwnedThread("still-image-decode-worker-" + std::to_string(index),
                                                 [raw = pool.get(), &started] { raw->run(started); });
        } catch (const std::system_error&) {
            // The workers started so far are joined as the pool ends.
            pool->workers_.pop_back();
            return common::fail("Failed to spawn still image decode worker");
        }
    }
    common::log_info("[Image] Started still-image decode workers: " + std::to_string(count));
    return pool;
}

ImageDecodeWorkers::~ImageDecodeWorkers() {
    stop_and_join();
}

void ImageDecodeWorkers::stop_and_join() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobs_ready_.notify_all();
    results_taken_.notify_all();
    for (auto& worker : workers_) worker->thread.join();
}

common::Result<void> ImageDecodeWorkers::submit(std::size_t index, ImageLoadJob job) {
    {
        std::lock_guard lock(mutex_);
        if (index >= workers_.size() || stopping_) return common::fail("the decode worker has ended");
        Worker& worker = *workers_[index];
        if (worker.jobs.size() >= kMaxQueuedJobsPerWorker) {
            return common::fail("the decode queue is full (" + std::to_string(kMaxQueuedJobsPerWorker) +
                                " pictures waiting)");
        }
        worker.jobs.push_back(std::move(job));
    }
    // Every worker waits on the one condition; the one with the job finds it.
    jobs_ready_.notify_all();
    return {};
}

std::vector<ImageDecodeResult> ImageDecodeWorkers::take_results(std::size_t limit) {
    std::vector<ImageDecodeResult> taken;
    {
        std::lock_guard lock(mutex_);
        while (!results_.empty() && taken.size() < limit) {
            taken.push_back(std::move(results_.front()));
            results_.pop_front();
        }
    }
    if (!taken.empty()) results_taken_.notify_all();
    return taken;
}

std::size_t ImageDecodeWorkers::waiting_results() const {
    std::lock_guard lock(mutex_);
    return results_.size();
}

void ImageDecodeWorkers::run(Worker& worker) {
    while (true) {
        ImageLoadJob job;
        {
            std::unique_lock lock(mutex_);
            jobs_ready_.wait(lock, [&] { return stopping_ || !worker.jobs.empty(); });
            if (stopping_) return;
            job = std::move(worker.jobs.front());
            worker.jobs.pop_front();
        }
        const auto started = std::chrono::steady_clock::now();
        common::Result<DecodedImageData> outcome = common::fail("the decoder gave no result");
        try {
            outcome = decode_(job.media_id, job.file_path);
        } catch (const std::exception& error) {
            outcome = common::fail(std::string("Failed to load image '") + job.file_path + "': " + error.what());
        }
        ImageDecodeResult result{std::move(job.media_id), std::move(outcome), job.requested_at,
                                 std::chrono::steady_clock::now() - started, job.sequence};
        std::unique_lock lock(mutex_);
        results_taken_.wait(lock, [&] { return stopping_ || results_.size() < kMaxWaitingResults; });
        if (stopping_) return;
        results_.push_back(std::move(result));
    }
}

}  // namespace metal_engine
