#pragma once
// The ProRes forward stream of a manual forward tick and what happens at the
// end of its range: the boundary actions of the playback modes, the second
// reader that takes over at the loop end, the chunk built from the in point
// when the stream runs dry there, and the prefetch of the chunk after it.
// Internal to the loop's files; everything runs on the decoder thread.
#include <optional>

#include "metal_engine/video/loop_runtime.hpp"

namespace metal_engine::video {

// What one manual forward tick works with; the boundary steps may move
// `cur_ts` to the in point and set `wrapped`.
struct ForwardTick {
    double frame_dur = 1.0 / 60.0;
    double fps1 = 60.0;
    double seek_in = 0.0;
    double seek_out = 0.0;
    double loop_end = 0.0;
    PlaybackMode mode = PlaybackMode::Loop;
    double tick_start_position = 0.0;
    double target = 0.0;
    double cur_ts = 0.0;
    bool wrapped = false;
    bool seamless_loop = false;
    double pull_start = 0.0;
    double early_slack = 0.0;
    // The tick's frame is the first read after the stream moved to the in point.
    bool handoff_frame = false;
};

enum class BoundaryOutcome { go_on, stop_tick };

// The position reached the out point (outside the seamless loop): "loop"
// jumps to the in point, "bounce" turns into reverse; the tick goes on.
BoundaryOutcome forward_boundary_action(LoopRuntime& runtime, ForwardTick& tick);

// Takes a finished forward prefetch into the ready slot.
void collect_forward_prefetch(LoopRuntime& runtime);

// The stream's frame for this tick (steps of the stream path: discontinuity,
// reader, pull, the wrap to the in point and its bookkeeping).
std::optional<VideoFrame> pull_forward_stream_frame(LoopRuntime& runtime, ForwardTick& tick);

// With the state lock held: the same frame accepted again and again right
// at the loop end forces the next tick to start at the in point.
void repeat_forced_wrap(LoopRuntime& runtime, const ForwardTick& tick, double ts);

}  // namespace metal_engine::video
