#pragma once
#include "engine/engine_state.hpp"

// What must not outlive the process once the frame loop has ended: outputs
// and the AirPlay receivers with their service announcements. The task
// runtime and the threads are stopped afterwards by their owner.
namespace engine {

// Each step holds one lock at a time, since server tasks may still run and
// take the same locks. Failures are logged; an exception ends the clean-up at
// that step and is left to the caller's guard.
void run_engine_cleanup(EngineState& state);

}  // namespace engine
