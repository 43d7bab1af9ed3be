#pragma once
// Takes, cuts, swaps, copies and preview clears reach the screens here, on
// the frame loop's thread, in the order clients queued them. A take starts
// the screen's transition (the switcher's own update finishes it), starts or
// cues the preview's clips by their start policy and restarts the text
// timelines of the layers it puts on air.
#include <chrono>
#include <iosfwd>

namespace metal_engine {
class MetalEngine;
}

namespace engine {

struct EngineState;
struct SwitcherState;
class LoopMedia;

// `now` is the tick's frame time: transitions start and text timelines
// restart at it. `diagnostics` receives the operator lines (the engine log
// in the engine).
void apply_switcher_requests(EngineState& state, LoopMedia& media, metal_engine::MetalEngine& renderer,
                             std::chrono::steady_clock::time_point now, std::ostream& diagnostics);
// Advances every screen's transition to `now`, the tick's frame time.
// The switcher's own lines go to the log under its name; a test may hand a
// stream of its own.
void advance_switcher(SwitcherState& switching, std::chrono::steady_clock::time_point now);
void advance_switcher(SwitcherState& switching, std::chrono::steady_clock::time_point now, std::ostream& diagnostics);

}  // namespace engine
