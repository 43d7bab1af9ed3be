#include "metal_engine/video/paused_seek.hpp"

#include <algorithm>
#include <cmath>

#include "metal_engine/video/frame_queue.hpp"

namespace metal_engine::video {

PausedSeekTimings paused_seek_timings(double fps, bool export_mode) {
    using std::chrono::milliseconds;
    const double fps1 = std::max(fps, 1.0);
    // An export waits on every frame, so it gives up sooner and asks more often.
    if (export_mode) {
        return PausedSeekTimings{milliseconds(4), milliseconds(24), milliseconds(70), milliseconds(28),
                                 std::clamp(0.9 / fps1, 0.006, 0.05), std::clamp(1.65 / fps1, 0.012, 0.08)};
    }
    return PausedSeekTimings{milliseconds(24), milliseconds(60), milliseconds(140), milliseconds(90),
                             std::clamp(4.5 / fps1, 0.02, 0.22), std::clamp(9.0 / fps1, 0.05, 0.42)};
}

namespace {

// Ends a nudge: the player stops and its sound goes back to what it was.
void end_nudge(PausedSeek& pending, PausedSeekContext& context) {
    context.player.pause();
    if (pending.nudge_active) context.player.set_muted(context.direct_mute_value);
    pending.nudge_until.reset();
    pending.nudge_active = false;
}

}  // namespace

bool refresh_paused_seek(PausedSeek& pending, PausedSeekContext& context, MonotonicInstant now) {
    if (!pending.target) return false;
    const double target = *pending.target;
    const PausedSeekTimings timings = paused_seek_timings(context.fps, context.export_mode);
    if (!pending.last_reseek_at || now - *pending.last_reseek_at >= timings.reseek_interval) {
        context.player.seek_exact(target);
        pending.last_reseek_at = now;
    }
    if (!pending.nudge_until && pending.issued_at && now - *pending.issued_at >= timings.nudge_delay) {
        context.player.set_muted(true);
        context.player.set_rate(0.05f);
        pending.nudge_until = now + timings.nudge_length;
        pending.nudge_active = true;
    }
    std::optional<VideoFrame> frame = context.player.copy_frame_at(target);
    if (!frame) {
        if (pending.nudge_until && now >= *pending.nudge_until) {
            // The seek stays pending; the next tick starts another nudge.
            end_nudge(pending, context);
        } else if (!pending.deadline || now >= *pending.deadline) {
            end_nudge(pending, context);
            pending = PausedSeek{};
        }
        return false;
    }
    std::optional<double> time = frame->source_timestamp();
    if (!time && std::isfinite(frame->timestamp()) && frame->timestamp() >= 0.0) time = frame->timestamp();
    const bool exact = time && std::fabs(*time - target) <= timings.exact_tolerance_secs;
    const bool settled = time && std::fabs(*time - target) <= timings.settled_tolerance_secs;
    const bool late = pending.issued_at && now - *pending.issued_at >= timings.settle_delay;
    if (!(exact || (late && settled))) return false;
    if (context.export_mode || !std::isfinite(frame->timestamp()) || frame->timestamp() < 0.0) {
        frame->set_timestamp(std::max(target, 0.0));
    }
    std::lock_guard lock(context.state_mutex);
    enqueue_accepted_frame(context.state, std::move(*frame), target, context.fps, now);
    end_nudge(pending, context);
    pending = PausedSeek{};
    return true;
}

}  // namespace metal_engine::video
