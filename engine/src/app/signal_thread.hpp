#pragma once

#include <functional>
#include <memory>

#include "common/result.hpp"

// Turns SIGINT, SIGTERM and SIGHUP into an orderly shutdown request. The
// signals are taken synchronously by one named thread rather than by an
// asynchronous handler, so the shutdown action may take locks and log.
namespace engine {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread. Call it first
// thing in main, before any thread starts: threads inherit the mask, and a
// single thread that leaves a signal unblocked would receive it and end the
// process with the default action instead of shutting down in order.
common::Result<void> block_termination_signals();

class SignalThread {
public:
    using SignalHandler = std::function<void(int signal_number)>;

    // Starts the thread "ov-signals". For each signal it logs
    // "Received signal N, shutting down gracefully..." and calls on_signal on
    // that thread; a second signal calls it again (the handler decides that a
    // repeat changes nothing). Fails with "Error setting up signal handler: "
    // and the cause, also when the calling thread has not blocked the
    // signals, since they would then never reach the thread.
    static common::Result<std::unique_ptr<SignalThread>> start(SignalHandler on_signal);

    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;
    // Stops and joins, as stop() does.
    ~SignalThread();

    // Wakes the thread and joins it; a signal already taken is handled first.
    // Safe to call more than once; not from inside on_signal.
    void stop();

private:
    struct Impl;
    explicit SignalThread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
