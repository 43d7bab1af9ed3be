#pragma once
// The owner of the clips' decoder threads. Dropping a clip never waits for
// its thread: the handle asks the thread to stop and hands it over here,
// where a thread of the owner's joins it once it has torn its player down,
// off the render path. Destroying the owner (at shutdown, after every clip
// handle is gone) waits for the threads still ending, bounded, so none of
// them outlives what it logs into.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "common/owned_thread.hpp"

namespace metal_engine::video {

// Shared by a decoder thread and its owner: the thread marks its end as its
// last act, so a handed-over thread is joined only when joining cannot wait.
class DecoderThreadEnd {
public:
    void mark_ended();
    bool has_ended() const { return ended_->load(); }

private:
    friend class DecoderThreads;
    struct Signal {
        std::mutex mutex;
        std::condition_variable_any changed;
    };
    explicit DecoderThreadEnd(std::shared_ptr<Signal> signal) : signal_(std::move(signal)) {}

    std::shared_ptr<Signal> signal_;
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

class DecoderThreads {
public:
    // A thread stops within one loop tick once asked; only one stuck opening
    // a file on slow storage takes longer, and shutdown does not wait on it
    // for ever.
    static constexpr std::chrono::seconds default_shutdown_wait{5};

    explicit DecoderThreads(std::chrono::steady_clock::duration shutdown_wait = default_shutdown_wait);
    // Waits up to the shutdown wait for the threads handed over; one that has
    // not ended by then is logged and left to end with the process.
    ~DecoderThreads();
    DecoderThreads(const DecoderThreads&) = delete;
    DecoderThreads& operator=(const DecoderThreads&) = delete;

    // The end mark for a thread about to start.
    DecoderThreadEnd new_end() const { return DecoderThreadEnd(signal_); }

    // Takes a dropped clip's thread, already asked to stop; never waits for it.
    void adopt(common::OwnedThread thread, DecoderThreadEnd end);

    // Threads handed over and not yet joined.
    std::size_t pending_count() const;

private:
    struct Adopted {
        common::OwnedThread thread;
        DecoderThreadEnd end;
    };
    void reap(const common::StopToken& stop);

    std::chrono::steady_clock::duration shutdown_wait_;
    std::shared_ptr<DecoderThreadEnd::Signal> signal_ = std::make_shared<DecoderThreadEnd::Signal>();
    std::vector<Adopted> adopted_;  // under signal_->mutex
    common::OwnedThread reaper_;    // last: started once the rest exists
};

}  // namespace metal_engine::video
