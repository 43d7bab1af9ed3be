#include "metal_engine/video/decoder_threads.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "common/logging.hpp"

namespace metal_engine::video {

namespace {

template <class Entries>
auto take_ended(Entries& entries) {
    Entries ended;
    const auto first_running = std::stable_partition(entries.begin(), entries.end(),
                                                     [](const auto& entry) { return entry.end.has_ended(); });
    std::move(entries.begin(), first_running, std::back_inserter(ended));
    entries.erase(entries.begin(), first_running);
    return ended;
}

}  // namespace

void DecoderThreadEnd::mark_ended() {
    {
        // Under the lock, so a waiter that has just found it running cannot
        // miss the wake-up.
        std::lock_guard lock(signal_->mutex);
        ended_->store(true);
    }
    signal_->changed.notify_all();
}

DecoderThreads::DecoderThreads(std::chrono::steady_clock::duration shutdown_wait)
    : shutdown_wait_(shutdown_wait), reaper_("decoder-reaper", [this](common::StopToken stop) { reap(stop); }) {}

DecoderThreads::~DecoderThreads() {
    reaper_.request_stop();
    {
        // Under the lock, so the reaper cannot miss the wake-up between its
        // look at the flag and its wait.
        std::lock_guard lock(signal_->mutex);
    }
    signal_->changed.notify_all();
    reaper_.join();
    std::vector<Adopted> remaining;
    {
        std::unique_lock lock(signal_->mutex);
        signal_->changed.wait_for(lock, shutdown_wait_, [this] {
            return std::all_of(adopted_.begin(), adopted_.end(), [](const Adopted& entry) { return entry.end.has_ended(); });
        });
        remaining = std::move(adopted_);
    }
    std::size_t still_running = 0;
    for (Adopted& entry : remaining) {
        if (entry.end.has_ended()) {
            entry.thread.join();
        } else {
            ++still_running;
            entry.thread.abandon();
        }
    }
    if (still_running > 0) {
        common::log_warn("[MetalVideoDecoder] " + std::to_string(still_running) +
                         " decoder thread(s) still running at exit; exiting without them");
    }
}

void DecoderThreads::adopt(common::OwnedThread thread, DecoderThreadEnd end) {
    {
        std::lock_guard lock(signal_->mutex);
        adopted_.push_back(Adopted{std::move(thread), std::move(end)});
    }
    signal_->changed.notify_all();
}

std::size_t DecoderThreads::pending_count() const {
    std::lock_guard lock(signal_->mutex);
    return adopted_.size();
}

void DecoderThreads::reap(const common::StopToken& stop) {
    while (!stop.stop_requested()) {
        std::vector<Adopted> ended;
        {
            std::unique_lock lock(signal_->mutex);
            signal_->changed.wait(lock, [&] {
                return stop.stop_requested() ||
                       std::any_of(adopted_.begin(), adopted_.end(), [](const Adopted& entry) { return entry.end.has_ended(); });
            });
            ended = take_ended(adopted_);
        }
        // Each has marked its end, so joining waits only for it to return.
        for (Adopted& entry : ended) {
            entry.thread.join();
        }
    }
}

}  // namespace metal_engine::video
