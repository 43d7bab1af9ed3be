#pragma once
// ProRes clips decode ahead in short runs ("chunks") on worker threads: a
// forward chunk is a run of frames from a start time; a reverse chunk the
// run that precedes an anchor, thinned to every n-th frame. Workers are
// cancellable and at most two run per clip, so rapid seeks cannot pile up
// threads. Each worker hands its one result over a channel of its own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/owned_thread.hpp"
#include "common/result.hpp"
#include "metal_engine/video/video_frame.hpp"
#include "metal_engine/video/video_output_format.hpp"
#include "platform/av/video_reader.hpp"

namespace metal_engine::video {

using FrameChunk = std::vector<VideoFrame>;

// `cancelled`, when given, is checked between frames; a cancelled build fails with "cancelled".
common::Result<FrameChunk> build_prores_forward_chunk(VideoOutputFormat& format, const std::filesystem::path& path,
                                                      bool bgra_output,
                                                      int max_frames, double start, double frame_interval,
                                                      double duration, double stop_at,
                                                      const std::atomic<bool>* cancelled = nullptr,
                                                      std::shared_ptr<const platform::av::ReaderFaults> faults = nullptr);
common::Result<FrameChunk> build_prores_reverse_chunk(VideoOutputFormat& format, const std::filesystem::path& path,
                                                      bool bgra_output,
                                                      int max_frames, std::int64_t stride, double anchor,
                                                      double frame_interval, double duration,
                                                      const std::atomic<bool>* cancelled = nullptr,
                                                      std::shared_ptr<const platform::av::ReaderFaults> faults = nullptr);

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
    // The same, with the cancel flag owned by the caller (who may raise it
    // alone); cancel_all and the destructor raise it too.
    bool start(std::string thread_name, std::shared_ptr<std::atomic<bool>> cancelled, Job job);
    void cancel_all();
    std::size_t in_flight() const;

private:
    struct Worker {
        common::OwnedThread thread;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void reap_finished_locked();

    mutable std::mutex mutex_;
    std::vector<Worker> workers_;
};

// One result from one worker. The receiving side polls it without waiting;
// dropping it is cancellation: `cancel` raises the flag the worker's build
// checks between frames, and a late result has nowhere to go.
template <class Result>
class PrefetchChannel {
public:
    enum class Poll { empty, result, closed };

    // Worker side: the result, once; later calls are ignored.
    void send(Result result) {
        std::lock_guard lock(mutex_);
        if (done_) return;
        result_ = std::move(result);
        done_ = true;
    }
    // Worker side: ends the channel without a result (after a send, nothing).
    void close() {
        std::lock_guard lock(mutex_);
        done_ = true;
    }

    // Receiver side.
    Poll try_receive(Result& out) {
        std::lock_guard lock(mutex_);
        if (result_) {
            out = std::move(*result_);
            result_.reset();
            return Poll::result;
        }
        return done_ ? Poll::closed : Poll::empty;
    }
    void cancel() { cancelled_->store(true, std::memory_order_relaxed); }
    const std::shared_ptr<std::atomic<bool>>& cancel_flag() const { return cancelled_; }

private:
    std::mutex mutex_;
    std::optional<Result> result_;
    bool done_ = false;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

// What a reverse prefetch worker sends back.
struct ReversePrefetchResult {
    FrameChunk frames;  // oldest first; empty on error
    std::optional<std::string> error;
    std::uint64_t generation = 0;
    double anchor = 0.0;
    double build_secs = 0.0;
    double prepare_secs = 0.0;
    std::int32_t stride = 1;
};

// A received reverse chunk kept until the scheduler asks for its anchor.
struct ReversePrefetchChunk {
    FrameChunk frames;
    double anchor = 0.0;
    double build_secs = 0.0;
    double prepare_secs = 0.0;
    std::int32_t stride = 1;
};

using ReversePrefetchChannel = PrefetchChannel<ReversePrefetchResult>;

// What a forward prefetch worker sends back: the run of frames from `anchor`
// that continues a loop after its restart from the in point.
struct ForwardPrefetchResult {
    FrameChunk frames;  // oldest first; empty on error
    std::optional<std::string> error;
    std::uint64_t generation = 0;
    double anchor = 0.0;
    double build_secs = 0.0;
    double prepare_secs = 0.0;
};

struct ForwardPrefetchChunk {
    FrameChunk frames;
    double anchor = 0.0;
    double build_secs = 0.0;
    double prepare_secs = 0.0;
};

using ForwardPrefetchChannel = PrefetchChannel<ForwardPrefetchResult>;

// A prefetch worker's body: builds the chunk, times it and sends `result`
// filled in. The channel ends even when the build throws, so the loop stops
// waiting for it.
template <class Result, class Build>
void run_prefetch_job(PrefetchChannel<Result>& channel, Result result, Build&& build) {
    struct CloseOnExit {
        PrefetchChannel<Result>& channel;
        ~CloseOnExit() { channel.close(); }
    } close_on_exit{channel};
    const auto started_at = std::chrono::steady_clock::now();
    common::Result<FrameChunk> built = build();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count();
    result.build_secs = std::max(seconds, 0.0005);
    result.prepare_secs = 0.0002;
    if (built) {
        result.frames = std::move(*built);
    } else {
        result.error = built.error();
    }
    channel.send(std::move(result));
}

}  // namespace metal_engine::video
