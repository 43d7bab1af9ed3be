#pragma once
// Still pictures are decoded off the frame loop's thread: a few named worker
// threads, one job queue each, one shared queue of results that the frame
// loop takes without waiting. The pool owns its threads and joins them when
// it ends; both queues are bounded, so a flood of loads is refused instead of
// growing memory, and a worker waits while decoded pictures pile up unread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/owned_thread.hpp"
#include "common/result.hpp"

namespace metal_engine {

class PdfPages;

// 8 bits a channel, rows top to bottom, exactly 4 × width bytes a row, in
// BGRA order unless the decoder says RGBA (pictures come out of the reader
// that way, and the GPU stores both alike, so reordering them on the CPU
// would only make the upload reorder them back).
struct DecodedImageData {
    enum class Order : std::uint8_t { bgra, rgba };
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Order order = Order::bgra;
};

struct ImageLoadJob {
    std::string media_id;
    std::string file_path;
    std::chrono::steady_clock::time_point requested_at;
    std::uint64_t sequence = 0;
};

struct ImageDecodeResult {
    std::string media_id;
    common::Result<DecodedImageData> outcome;
    std::chrono::steady_clock::time_point requested_at;
    std::chrono::steady_clock::duration decode_duration{};
    std::uint64_t sequence = 0;
};

// OV_IMAGE_DECODE_WORKERS as read by the start-up: a whole number (white
// space around it allowed) clamped to 1..8; anything else gives the default,
// the CPU count clamped to 2..4, or 2 when the CPU count is unknown (0).
std::size_t image_decode_worker_count(std::optional<std::string_view> configured, unsigned cpu_count);

// How many decoded pictures one render uploads when `waiting` are queued:
// enough to catch up with a burst over a few frames without stalling one.
std::size_t image_upload_budget(std::size_t waiting);

// One job's work on a worker: a ".pdf" path renders the page the media id
// names (index 0 for an id that names none) through `pdf`; any other path is
// read as a picture (RGBA order), refused when a side exceeds `max_side_px`.
// `storage` is a buffer the pixels may go into (see PixelBufferPool).
common::Result<DecodedImageData> decode_image_to_bgra(const std::string& media_id, const std::string& file_path,
                                                      std::uint32_t max_side_px, const PdfPages& pdf,
                                                      std::vector<std::uint8_t> storage = {});

// Pixel buffers come back from the upload and go to the next decode: a 4K
// picture's 33 MB would otherwise be fresh memory each time, which the kernel
// faults in page by page (some 20 ms, as long as the upload itself). A few
// are kept, up to a byte limit; the workers and the render thread share it.
class PixelBufferPool {
public:
    static constexpr std::size_t kMaxBuffers = 2;
    static constexpr std::size_t kMaxBytes = std::size_t{128} << 20;

    // A kept buffer of at least `bytes`, or an empty one.
    std::vector<std::uint8_t> take(std::size_t bytes);
    void give_back(std::vector<std::uint8_t> buffer);
    std::size_t kept() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> buffers_;
};

class ImageDecodeWorkers {
public:
    using DecodeFn = std::function<common::Result<DecodedImageData>(const std::string& media_id,
                                                                    const std::string& file_path)>;
    // Jobs one worker may hold before loads to it are refused.
    static constexpr std::size_t kMaxQueuedJobsPerWorker = 64;
    // Decoded pictures waiting for the frame loop before the workers pause.
    static constexpr std::size_t kMaxWaitingResults = 16;

    // Starts `count` threads named "still-image-decode-worker-" and their
    // index; fails with "Failed to spawn still image decode worker".
    static common::Result<std::unique_ptr<ImageDecodeWorkers>> start(std::size_t count, DecodeFn decode);
    // Each worker finishes the picture it is decoding; queued jobs and
    // unread results are dropped; every thread is joined.
    ~ImageDecodeWorkers();
    ImageDecodeWorkers(const ImageDecodeWorkers&) = delete;
    ImageDecodeWorkers& operator=(const ImageDecodeWorkers&) = delete;

    std::size_t worker_count() const { return workers_.size(); }
    // Hands the job to worker `index`; the error names the cause.
    common::Result<void> submit(std::size_t index, ImageLoadJob job);
    // Up to `limit` finished results, in the order they finished, without waiting.
    std::vector<ImageDecodeResult> take_results(std::size_t limit);
    // Finished results not taken yet.
    std::size_t waiting_results() const;

private:
    struct Worker {
        std::deque<ImageLoadJob> jobs;
        common::OwnedThread thread;
    };

    explicit ImageDecodeWorkers(DecodeFn decode) : decode_(std::move(decode)) {}
    void run(Worker& worker);
    void stop_and_join();

    DecodeFn decode_;
    mutable std::mutex mutex_;
    std::condition_variable jobs_ready_;
    std::condition_variable results_taken_;
    std::deque<ImageDecodeResult> results_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace metal_engine
