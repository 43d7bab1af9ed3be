// Video pull with the restart reveal rules, frame blending from frame jumps,
// upscale invalidation and the per-layer shader sources.
#include "metal_engine/prepass.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "common/concat.hpp"
#include "common/logging.hpp"
#include "metal_engine/render_state.hpp"

namespace metal_engine {
namespace {

using Clock = std::chrono::steady_clock;
using common::concat;

std::uint64_t FRAME_LOG_COUNT = 0;  // frame loop thread only

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Repeated every frame otherwise; once a second per key is enough to see it.
void warn_throttled(const std::string& key, const std::string& message) {
    if (common::should_emit_throttled_log(key, std::chrono::seconds(1))) common::log_warn(message);
}

}  // namespace

double parse_display_fps_hint(const char* value) {
    if (value == nullptr) return 60.0;
    const char* end = value + std::strlen(value);
    double parsed = 0.0;
    const auto [ptr, ec] = std::from_chars(value, end, parsed);
    if (ec != std::errc() || ptr != end || !std::isfinite(parsed)) return 60.0;
    return parsed >= 20.0 && parsed <= 240.0 ? parsed : 60.0;
}

RevealOutcome decide_video_reveal(const std::string& video_id, PendingVideoRestart& restart,
                                  const RenderVideoFrame& frame, const RevealInputs& inputs, Clock::time_point now) {
    const double fps1 = std::max(inputs.fps, 1.0);
    const double target = restart.target_time;
    const bool backwards = inputs.direction < 0;
    const double ts = frame.source_timestamp && std::isfinite(*frame.source_timestamp) && *frame.source_timestamp >= 0.0
                          ? *frame.source_timestamp
                          : frame.timestamp;
    const bool ts_finite = std::isfinite(ts);
    const double hi = std::clamp(1.5 / fps1, 0.03, 0.18);
    const double lo = backwards ? std::clamp(8.0 / fps1, 0.12, 0.45) : std::clamp(0.2 / fps1, 0.003, 0.016);
    const double loose_hi = backwards ? std::clamp(2.5 / fps1, 0.04, 0.14) : std::clamp(3.0 / fps1, 0.08, 0.4);
    const bool exact = ts_finite && (backwards ? std::abs(ts - target) <= hi : ts >= target - lo && ts <= target + hi);
    const bool loose = ts_finite && ts >= target - lo && ts <= target + loose_hi;
    const bool reveal_due = now >= restart.earliest_at;
    const bool hard_due = now >= restart.deadline_at;

    if (restart.manual_start) {
        const bool late = reveal_due && inputs.playing && !backwards && ts_finite && ts >= target - lo;
        if (!exact && !loose && !late && !hard_due) {
            restart.seen_frames = 0;
            restart.seen_frame_timestamp.reset();
            restart.seen_source_identity.reset();
            return RevealOutcome::Drop;
        }
        const double duration = std::max(inputs.duration, 0.0);
        const double seek_in = std::clamp(inputs.seek_in.value_or(0.0), 0.0, duration);
        const double seek_out = std::clamp(inputs.seek_out.value_or(duration), seek_in, duration);
        const double range = std::max(seek_out - seek_in, 0.0);
        const int required =
            inputs.prores && range > std::max(1.25 * std::clamp(1.0 / fps1, 0.001, 1.0), 0.002) && !hard_due ? 2 : 1;
        const bool moved = !ts_finite || ts < 0.0 || !restart.seen_frame_timestamp ||
                           std::abs(ts - *restart.seen_frame_timestamp) >= std::clamp(0.2 / fps1, 0.001, 0.02);
        const bool other_identity = !restart.seen_source_identity || !frame.source_identity ||
                                    *restart.seen_source_identity != *frame.source_identity;
        if (moved || other_identity) {
            if (restart.seen_frames < 255) ++restart.seen_frames;
        } else {
            restart.seen_frames = std::max<std::uint8_t>(restart.seen_frames, 1);
        }
        if (ts_finite && ts >= 0.0) restart.seen_frame_timestamp = ts;
        if (frame.source_identity) restart.seen_source_identity = frame.source_identity;
        if (hard_due || restart.seen_frames >= required) {
            if (hard_due && !exact && !loose) {
                common::log_warn(concat("[VideoRestart] Manual reveal timeout for ", video_id, " (ts=",
                                        frame.timestamp, ", target=", target, ")"));
            }
            return RevealOutcome::Reveal;
        }
        return RevealOutcome::Drop;
    }
    if (inputs.playing) {
        if (exact || loose) return RevealOutcome::Reveal;
        if (hard_due) {
            common::log_warn(concat("[VideoRestart] Convergence hard-timeout for ", video_id, " (ts=",
                                    frame.timestamp, ", target=", target, ")"));
            return RevealOutcome::Reveal;
        }
        return RevealOutcome::Drop;
    }
    return exact || reveal_due || hard_due ? RevealOutcome::Reveal : RevealOutcome::Keep;
}

PendingVideoRestart make_pending_video_restart(bool manual_start, bool manual_reveal, double target,
                                               Clock::time_point now) {
    using std::chrono::milliseconds;
    PendingVideoRestart restart;
    restart.armed_at = now;
    restart.earliest_at = now + (manual_start ? milliseconds(180) : milliseconds(350));
    restart.deadline_at = now + (manual_start ? milliseconds(1200) : milliseconds(2000));
    restart.target_time = target;
    restart.manual_start = manual_start;
    restart.manual_reveal = manual_reveal;
    return restart;
}

void arm_pending_video_restart(RenderState& engine, const std::string& video_id, bool manual_start,
                               bool manual_reveal, double target, Clock::time_point now) {
    engine.pending_video_restarts[video_id] = make_pending_video_restart(manual_start, manual_reveal, target, now);
}

float frame_blend_mix(const std::optional<FrameJump>& jump, float playback_speed, float blend_hold,
                      Clock::time_point now) {
    if (!jump) return 1.0f;
    const double step = std::abs(jump->new_timestamp - jump->previous_timestamp);
    if (step <= 0.001) return 1.0f;
    const double t = std::clamp(seconds(now - jump->at) / (step / playback_speed), 0.0, 1.0);
    const double hold = std::clamp(static_cast<double>(blend_hold), 0.0, 0.95);
    return t <= hold ? 0.0f : static_cast<float>((t - hold) / (1.0 - hold));
}

namespace prepass {

void pull_video_frames(RenderState& engine, Clock::time_point now) {
    const double display_hint = engine.video_display_fps_hint;
    const double composition_fps = std::max(engine.measured_composition_fps, 1.0);
    for (auto& [id, video] : engine.videos) {
        if (!video) continue;
        video->set_display_fps_hint(display_hint);
        const bool playing = video->is_playing();
        const double fps = video->fps();
        const std::int8_t direction = video->direction() < 0 ? -1 : 1;

        if (auto cadence = engine.cadence_states.find(id);
            cadence != engine.cadence_states.end() && cadence->second.last_direction != 0 &&
            cadence->second.last_direction != direction) {
            engine.previous_frames.erase(id);
            engine.frame_jumps.erase(id);
            engine.frame_blender->remove_video(id);
            if (engine.current_frames.contains(id)) engine.frame_update_times[id] = now;
        }
        auto restart = engine.pending_video_restarts.find(id);
        const bool restart_pending = restart != engine.pending_video_restarts.end();
        auto current = engine.current_frames.find(id);
        const bool has_current = current != engine.current_frames.end();
        if (restart_pending && has_current) engine.frame_update_times[id] = now;

        std::optional<double> shown_timestamp;
        if (has_current && !restart_pending) shown_timestamp = current->second.timestamp;
        const bool wanted = should_pull_video_frame_for_render(
            engine.cadence_states, id, playing, has_current && !restart_pending, shown_timestamp,
            video->queued_frame_count(), video->newest_queued_frame_timestamp(), fps, composition_fps,
            video->cadence_lock_enabled_for_render(), direction, now);
        if (!wanted && !restart_pending) continue;
        auto frame = video->get_current_frame();
        if (!frame) continue;

        if (restart_pending) {
            const RevealInputs inputs{fps,
                                      playing,
                                      direction,
                                      video->duration(),
                                      video->seek_in(),
                                      video->seek_out(),
                                      video->is_prores_source()};
            const auto outcome = decide_video_reveal(id, restart->second, *frame, inputs, now);
            if (outcome == RevealOutcome::Drop) continue;
            if (outcome == RevealOutcome::Reveal) {
                // Only a manual start hid the clip for its restart, so only
                // its reveal shows it again; after a take or a seek the clip's
                // own visibility stands, and a clip its "clear" mode hid at
                // its out point stays hidden.
                if (restart->second.manual_start) {
                    video->set_video_visibility(true);
                    if (restart->second.manual_reveal && !playing) video->play();
                }
                engine.pending_video_restarts.erase(restart);
            }
        }
        if (FRAME_LOG_COUNT < 10) {
            common::log_debug(concat("[MetalEngine] Got frame for ", id, ": timestamp=", frame->timestamp, "s"));
            ++FRAME_LOG_COUNT;
        }
        current = engine.current_frames.find(id);
        if (current != engine.current_frames.end()) {
            const double previous = current->second.timestamp;
            // At fps 0 the threshold is infinite and no jump is ever stored.
            if (std::abs(frame->timestamp - previous) > 0.8 / fps) {
                engine.frame_jumps[id] = FrameJump{now, previous, frame->timestamp, fps};
                engine.previous_frames[id] = std::move(current->second);
            }
        }
        engine.current_frames[id] = std::move(*frame);
        engine.frame_update_times[id] = now;
        engine.cached_frame_last_used[id] = now;
    }
}

void invalidate_texture_layer_upscales(RenderState& engine, const std::vector<Layer>& pgm,
                                       const std::vector<Layer>& pvw) {
    for (const auto& [layers, bus] : {std::pair{&pgm, "pgm"}, std::pair{&pvw, "pvw"}}) {
        for (const auto& layer : *layers) {
            if (!layer.visible || !is_texture_source(layer.source)) continue;
            const std::string key = std::string(bus) + ":" + layer.id;
            engine.layer_upscaler->remove_from_cache(key);
            engine.aux_layer_upscaler->remove_from_cache(key);
        }
    }
}

void blend_video_frames(RenderState& engine, const std::vector<Layer>& pgm, Clock::time_point now) {
    std::unordered_set<std::string> candidates;
    for (const auto& layer : pgm) {
        const auto* video = std::get_if<sources::Video>(&layer.source);
        if (!layer.visible || !layer.frame_blend.enabled || !(layer.playback_speed < 1.0f) || video == nullptr) {
            continue;
        }
        candidates.insert(video->video_id);
        auto previous = engine.previous_frames.find(video->video_id);
        auto current = engine.current_frames.find(video->video_id);
        if (previous == engine.previous_frames.end() || current == engine.current_frames.end()) continue;
        // Only single-plane frames are blended; a bi-planar frame is drawn as it is.
        if (!previous->second.texture || !current->second.texture) continue;
        std::optional<FrameJump> jump;
        if (auto it = engine.frame_jumps.find(video->video_id); it != engine.frame_jumps.end()) jump = it->second;
        const float mix = frame_blend_mix(jump, layer.playback_speed, layer.frame_blend.hold, now);
        engine.frame_blender->blend(video->video_id, *previous->second.texture, *current->second.texture, mix,
                                    layer.frame_blend.softness);
    }
    engine.frame_blender->cleanup_unused(candidates);
}

void render_shader_sources(RenderState& engine, const std::vector<Layer>& pgm, const std::vector<Layer>& pvw) {
    engine.shader_textures.clear();
    for (const auto& [layers, bus] : {std::pair{&pgm, "pgm"}, std::pair{&pvw, "pvw"}}) {
        for (const auto& layer : *layers) {
            const auto* shader = std::get_if<sources::Shader>(&layer.source);
            if (shader == nullptr) continue;
            warn_throttled("isf.not_loaded:" + std::string(bus) + ":" + layer.id,
                           concat("[ISF] Shader definition '", shader->shader_id, "' is not loaded for ", bus,
                                  " layer '", layer.id, "'"));
        }
    }
    const std::string prefix = "fadeout:" + engine.render_scope + ":";
    for (const auto& [key, entry] : engine.fadeout_layers) {
        if (!key.starts_with(prefix)) continue;
        if (const auto* shader = std::get_if<sources::Shader>(&entry.layer.source)) {
            warn_throttled("isf.not_loaded:" + key,
                           concat("[ISF] Shader definition '", shader->shader_id,
                                  "' is not loaded for fadeout layer '", entry.layer.id, "'"));
        }
    }
}

}  // namespace prepass
}  // namespace metal_engine
