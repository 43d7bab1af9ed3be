#pragma once
// Takes, cuts, swaps, copies and preview clears reach the screens here, on
// the frame loop's thread, in the order clients queued them. A take starts
// the screen's transition (the switcher's own update finishes it) and starts
// or cues the preview's clips by their start policy.
#include <iosfwd>

namespace engine {

struct EngineState;
class LoopMedia;

// `diagnostics` receives the operator lines (standard error in the engine).
void apply_switcher_requests(EngineState& state, LoopMedia& media, std::ostream& diagnostics);
// Advances every screen's transition once.
void advance_switcher(EngineState& state);

}  // namespace engine
