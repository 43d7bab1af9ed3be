#pragma once
// Showing the frame of a seek made while the clip is paused. A paused player
// does not always bring out a new picture after a seek, so until the frame
// turns up the loop seeks again at a short interval and now and then runs the
// player briefly, muted and very slowly, to push one out; the first frame close
// enough to the target is shown. The refresh gives up at the deadline the
// seek command set. The tick's instant is handed in.
#include <chrono>
#include <mutex>

#include "metal_engine/video/decoder_commands.hpp"

namespace metal_engine::video {

struct PausedSeekTimings {
    std::chrono::milliseconds reseek_interval;
    std::chrono::milliseconds nudge_delay;
    std::chrono::milliseconds nudge_length;
    std::chrono::milliseconds settle_delay;
    // A frame this close is shown at once; one this far only once the seek had time to settle.
    double exact_tolerance_secs;
    double settled_tolerance_secs;
};
PausedSeekTimings paused_seek_timings(double fps, bool export_mode);

struct PausedSeekContext {
    PlayerPort& player;
    std::mutex& state_mutex;
    DecoderState& state;
    double fps = 60.0;
    bool export_mode = false;
    // What the player's mute goes back to after a nudge.
    bool direct_mute_value = false;
};

// One tick of the refresh while `pending` holds a target; true when its
// frame was shown.
bool refresh_paused_seek(PausedSeek& pending, PausedSeekContext& context, MonotonicInstant now);

}  // namespace metal_engine::video
