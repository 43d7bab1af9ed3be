#include "metal_engine/video/decoder_thread_registry.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/logging.hpp"

namespace metal_engine::video {

namespace {

// A thread stops within one loop tick once its flag is clear; only one stuck
// opening a file on slow storage takes longer, and exit does not wait on it
// for ever.
constexpr auto kExitWait = std::chrono::seconds(5);

struct DecoderThreads {
    DecoderThreads() {
        // Exit destroys static objects in the reverse order of their making.
        // The logging statics a decoder thread uses are made here, before
        // this table and before the exit wait is armed, so they outlive the wait.
        (void)common::log_enabled(common::LogLevel::info);
        (void)common::should_emit_throttled_log("[MetalVideoDecoder] exit wait", std::chrono::seconds(0));
    }

    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::shared_ptr<std::atomic<bool>>> running;
};

DecoderThreads& threads_table();

void stop_and_wait_for_decoder_threads() {
    DecoderThreads& threads = threads_table();
    std::unique_lock lock(threads.mutex);
    for (const auto& running : threads.running) running->store(false, std::memory_order_relaxed);
    if (!threads.ended.wait_for(lock, kExitWait, [&] { return threads.running.empty(); })) {
        std::string line = "[MetalVideoDecoder] ";
        line.append(std::to_string(threads.running.size()))
            .append(" decoder thread(s) still running at exit; exiting without them");
        common::log_warn(line);
    }
}

DecoderThreads& threads_table() {
    static DecoderThreads threads;
    // Armed after the table is made, so it runs before the table is destroyed.
    [[maybe_unused]] static const bool armed = [] {
        if (std::atexit(stop_and_wait_for_decoder_threads) == 0) return true;
        common::log_warn("[MetalVideoDecoder] Could not arm the wait for decoder threads at exit");
        return false;
    }();
    return threads;
}

}  // namespace

DecoderThreadRegistration::DecoderThreadRegistration(std::shared_ptr<std::atomic<bool>> running)
    : running_(std::move(running)) {
    DecoderThreads& threads = threads_table();
    std::lock_guard lock(threads.mutex);
    threads.running.push_back(running_);
}

DecoderThreadRegistration::~DecoderThreadRegistration() {
    if (!running_) return;  // moved from
    DecoderThreads& threads = threads_table();
    std::lock_guard lock(threads.mutex);
    const auto found = std::find(threads.running.begin(), threads.running.end(), running_);
    if (found != threads.running.end()) threads.running.erase(found);
    // Under the lock: once the exit wait sees the table empty, the process
    // goes on to destroy it, and this thread must not touch it after that.
    threads.ended.notify_all();
}

}  // namespace metal_engine::video
