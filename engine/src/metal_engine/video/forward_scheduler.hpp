#pragma once
// The forward-latency scheduler of ProRes clips: the render side may hold
// the frame on screen for a few milliseconds so the queue builds lead, and
// both sides drop queued frames that run too far ahead. Every function runs
// with the clip's state lock held by the caller.
#include <chrono>
#include <cstddef>
#include <optional>

#include "metal_engine/video/decoder_state.hpp"

namespace metal_engine::video {

bool forward_latency_scheduler_codec_eligible(const DecoderState& state);
bool forward_latency_scheduler_active(const DecoderState& state);
double forward_latency_target_lead_secs(const DecoderState& state, double media_fps);
std::chrono::duration<double> forward_latency_max_hold_duration(const DecoderState& state, double media_fps);
bool should_hold_current_frame_for_scheduler(const DecoderState& state, std::size_t backlog, MonotonicInstant now,
                                             double media_fps);
void trim_forward_scheduler_stale_frames(DecoderState& state, double media_fps);

double non_hap_loop_start_sync_window_secs(bool wide_window, double media_fps);
bool non_hap_loop_start_frame_matches(const VideoFrame& frame, bool wide_window, double loop_start_secs,
                                      double media_fps);

}  // namespace metal_engine::video
