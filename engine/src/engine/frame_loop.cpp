#include "engine/frame_loop.hpp"

#include <chrono>
#include <cmath>
#include <thread>

namespace engine {

bool any_shutdown_requested(const EngineState& state) {
    return SHUTDOWN_REQUESTED.load(std::memory_order_relaxed) || state.shutdown_requested();
}

void run_frame_loop(EngineState& state) {
    using clock = std::chrono::steady_clock;
    auto next_tick = clock::now();
    while (true) {
        double fps = *state.composition_fps.read();
        // A rate outside the normalised range would spin or stall the loop.
        if (!std::isfinite(fps) || fps < 1.0) {
            fps = 60.0;
        }
        const auto interval = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
        const auto tick_start = clock::now();
        next_tick += interval;
        // After a stall the loop resumes from now instead of racing to catch up.
        if (next_tick < tick_start) {
            next_tick = tick_start + interval;
        }
        std::this_thread::sleep_until(next_tick);
        if (any_shutdown_requested(state)) {
            return;
        }
    }
}

}  // namespace engine
