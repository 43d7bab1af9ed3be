#include "engine_state/cpu_load.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Successive readings move 30 % of the way to the newest one.
constexpr double kCpuSmoothingWeight = 0.3;

double count_logical_cpus() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int allowed = CPU_COUNT(&mask);
        if (allowed > 0) {
            return static_cast<double>(allowed);
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<double>(online) : 1.0;
}

}  // namespace

double smooth_percent(double previous, double sample, double weight) {
    if (!std::isfinite(previous)) {
        return sample;
    }
    const double clamped = std::clamp(weight, 0.0, 1.0);
    return previous + (sample - previous) * clamped;
}

std::optional<double> process_cpu_seconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return std::nullopt;
    }
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec) / 1'000'000.0 +
                           static_cast<double>(usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_stime.tv_usec) / 1'000'000.0;
    return std::max(seconds, 0.0);
}

double logical_cpu_count() {
    // Computed once: the figure is the scale of every CPU reading, which
    // must not change under a client between two readings.
    static const double count = std::max(count_logical_cpus(), 1.0);
    return count;
}

std::optional<double> CpuLoadTracker::sample(std::optional<double> cpu_seconds, SamplingClock::time_point now,
                                             double logical_cpus) {
    if (!cpu_seconds) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    double figure = 0.0;
    const bool primed = last_.has_value();
    if (primed) {
        const double elapsed = now > last_->taken_at ? std::chrono::duration<double>(now - last_->taken_at).count() : 0.0;
        const double used = std::max(*cpu_seconds - last_->cpu_seconds, 0.0);
        if (elapsed == 0.0) {
            figure = last_->load_percent;
        } else {
            const double ceiling = std::max(logical_cpus, 1.0) * 100.0;
            const double raw = std::clamp(used / elapsed * 100.0, 0.0, ceiling);
            figure = std::clamp(smooth_percent(last_->load_percent, raw, kCpuSmoothingWeight), 0.0, ceiling);
        }
    }
    last_ = CpuLoadSample{*cpu_seconds, figure, now};
    if (!primed) {
        return std::nullopt;
    }
    return figure;
}

}  // namespace engine
