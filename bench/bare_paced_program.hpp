#pragma once
// A bare OpenGL program in a child process of its own, doing one frame's
// work at a fixed rate, paced by sleeping to absolute deadlines: the
// reference the running engine's rate, CPU and memory are set beside. A
// process of its own so its CPU time and resident memory are counted the
// same way as the engine's, with its GL threads included.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace bench_support {

struct PacedRun {
    std::uint64_t frames = 0;
    double seconds = 0.0;      // the measured stretch
    double cpu_seconds = 0.0;  // all threads of the child over that stretch
    long rss_kib = 0;          // at the end
    std::string error;

    double fps() const { return seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0; }
    double cpu_percent() const { return seconds > 0.0 ? cpu_seconds * 100.0 / seconds : 0.0; }
};

// One frame's work; false on a failure, which ends the run.
using FrameWork = std::function<bool()>;

// Forks a child that makes a GL context, calls `prepare` (which returns the
// frame's work, or sets `error` and returns none), runs the work at `fps` for
// `warm_up` and then for `measured`, and reports what it counted. Must be
// called while this process runs no other thread that holds a lock.
PacedRun run_paced_program(double fps, std::chrono::seconds warm_up, std::chrono::seconds measured,
                           const std::function<FrameWork(std::string& error)>& prepare);

// Clears a width × height 8-bit target and waits for it: the least a
// renderer that shows nothing does each frame.
FrameWork clear_frame_work(std::uint32_t width, std::uint32_t height);

}  // namespace bench_support
