#pragma once
// The frames between a clip's decoder thread and the renderer: `current_frame`
// (valid while `frame_ready`) followed by `frame_queue`. The rules decide how
// many frames may wait and which one wins when the renderer falls behind.
// Every function runs with the clip's state lock held by the caller.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "metal_engine/video/decoder_state.hpp"

namespace metal_engine::video {

enum class QueueClearReason : std::uint8_t { LoopWrap = 1, DirectionChange = 2 };

void enqueue_accepted_frame(DecoderState& state, VideoFrame frame, double position, double media_fps,
                            MonotonicInstant now);
// The renderer's take: the next frame, or nothing (also while the scheduler holds).
std::optional<VideoFrame> take_current_frame(DecoderState& state, MonotonicInstant now, double fallback_fps);

std::size_t queued_frame_backlog_count(const DecoderState& state);
std::optional<double> latest_queued_frame_timestamp(const DecoderState& state);
void reset_scheduler_state(DecoderState& state);
void clear_decoder_frames(DecoderState& state, bool also_pending);
std::size_t clear_decoder_pending_queue(DecoderState& state, QueueClearReason reason);
// Empties the queue and the pending slot; the frame on screen stays, so a
// seek never shows black.
void clear_decoder_pending_keep_current(DecoderState& state);
std::optional<double> non_hap_loop_start_source_ts(const VideoFrame& frame);

}  // namespace metal_engine::video
