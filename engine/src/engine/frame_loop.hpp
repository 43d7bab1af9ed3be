#pragma once
#include <atomic>

#include "engine/engine_state.hpp"

namespace engine {

// Raised only by the signal thread; the "engine.shutdown" command sets the
// state's own flag instead. The frame loop ends on either.
inline std::atomic<bool> SHUTDOWN_REQUESTED{false};

bool any_shutdown_requested(const EngineState& state);

// Paces ticks on the calling thread at the state's composition frame rate
// (read every tick, since a command may change it) and returns once shutdown
// is requested, tested after each pacing wait. The renderer's pass, the
// request queues and the previews join this loop with the renderer.
void run_frame_loop(EngineState& state);

}  // namespace engine
