#pragma once
// The process's CPU load: one reading of the process's CPU time against the
// previous one, smoothed, in percent of one logical processor (a fully busy
// 8-processor machine reads 800).
#include <chrono>
#include <mutex>
#include <optional>

namespace engine {

using SamplingClock = std::chrono::steady_clock;

// The last process CPU reading.
struct CpuLoadSample {
    double cpu_seconds = 0.0;   // user plus system time the process had used
    double load_percent = 0.0;  // 0 for the very first reading
    SamplingClock::time_point taken_at;
};

// The process's CPU history, shared by every reader (the frame loop and the
// command handlers feed the same smoothing). Thread-safe; taken alone.
class CpuLoadTracker {
public:
    // Stores this reading and returns the smoothed load in percent of one
    // logical processor, or none: on the very first reading (which only
    // primes the history) and when `cpu_seconds` could not be read (the
    // history is then left as it was).
    std::optional<double> sample(std::optional<double> cpu_seconds, SamplingClock::time_point now,
                                 double logical_cpus);

private:
    std::mutex mutex_;
    std::optional<CpuLoadSample> last_;
};

// previous + (sample − previous) × weight, the weight clamped to 0..1; the
// sample itself when previous is not finite.
double smooth_percent(double previous, double sample, double weight);

// User plus system CPU time of this process, in seconds; none when the
// system cannot tell.
std::optional<double> process_cpu_seconds();

// Logical processors this process may run on, never below 1; fixed after
// the first call.
double logical_cpu_count();

}  // namespace engine
