#include "metal_engine/video/audio_clock.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "common/logging.hpp"
#include "metal_engine/video/audio_policy.hpp"
#include "metal_engine/video/reader_helpers.hpp"

namespace metal_engine::video {

namespace {

using std::chrono::milliseconds;

bool older_than(const std::optional<MonotonicInstant>& mark, MonotonicInstant now, milliseconds age) {
    return !mark || now - *mark >= age;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string status_text(std::int64_t status) { return std::string(reader_status_name(status)); }

double millis_since(MonotonicInstant start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

AudioJumpTolerances audio_jump_tolerances(double fps) {
    const double fps1 = std::max(fps, 1.0);
    return AudioJumpTolerances{std::clamp(1.5 / fps1, 0.025, 0.12), std::clamp(10.0 / fps1, 0.3, 1.0)};
}

AudioClock::AudioClock(AudioClockSetup setup, platform::audio::AudioPipelinePort& pipeline)
    : setup_(std::move(setup)), pipeline_(pipeline) {
    // A reader made at start-up for hand-stepped sound awaits its first PCM
    // before the player's own sound is muted.
    awaiting_pipeline_pcm_ = setup_.manual_step_audio;
}

bool AudioClock::direct_mute_value(const DecoderLoopState& loop, bool suppress) const {
    return loop.muted || loop.manual_audio_active || suppress;
}

bool AudioClock::is_audible(const DecoderLoopState& loop, bool routed) const {
    if (routed) return true;
    if (loop.muted) return false;
    return loop.volume > 0.0001f;
}

void AudioClock::clear_transition_marks() {
    last_pcm_at_.reset();
    no_pcm_warned_at_.reset();
    reader_progress_at_.reset();
    last_reader_restart_at_.reset();
    empty_restart_count_ = 0;
}

bool AudioClock::restart_reader(DecoderLoopState& loop, double at) {
    if (!loop.fallback_audio_reader) return false;
    const bool restarted = loop.fallback_audio_reader->restart_from(at, setup_.duration);
    if (restarted && restart_count_ < std::numeric_limits<std::uint64_t>::max()) ++restart_count_;
    return restarted;
}

void AudioClock::note_reposition(double position) {
    audio_anchor_ = std::max(position, 0.0);
    clear_transition_marks();
}

void AudioClock::create_reader_lazily(const AudioClockTick& tick, DecoderLoopState& loop, bool manual_step,
                                      bool record_export, bool audible) {
    if (loop.fallback_audio_reader || !(setup_.fallback_reader_wanted || record_export) || !setup_.has_audio_track ||
        !(!setup_.manual_step_audio || audible) || !older_than(reader_attempt_at_, tick.now, milliseconds(350))) {
        return;
    }
    reader_attempt_at_ = tick.now;
    const double start = std::max(manual_step ? tick.position : tick.player_time, 0.0);
    const auto started = std::chrono::steady_clock::now();
    auto reader = FallbackAssetAudioReader::create(setup_.path, start, setup_.duration);
    if (!reader) {
        if (!reader_unavailable_logged_) {
            reader_unavailable_logged_ = true;
            common::log_warn("[MetalVideoDecoder] Fallback audio reader unavailable at playback start; retrying lazily");
        }
        return;
    }
    const double took_ms = millis_since(started);
    if (took_ms >= 8.0) {
        common::log_warn("[MetalVideoDecoder] Slow startup step: fallback audio reader init took " +
                         fixed_decimals(took_ms, 2) + " ms");
    }
    loop.fallback_audio_reader = std::move(reader);
    reader_unavailable_logged_ = false;
    audio_anchor_ = start;
    reader_progress_at_.reset();
    empty_restart_count_ = 0;
    if (setup_.manual_step_audio) {
        pipeline_pcm_confirmed_ = false;
        awaiting_pipeline_pcm_ = true;
    }
    common::log_info("[MetalVideoDecoder] Fallback audio reader active (lazy init @ " + fixed_decimals(start, 3) + " s)");
}

void AudioClock::run(const AudioClockTick& tick, DecoderLoopState& loop, PlayerPort& player) {
    if (loop.audio_repositioned_to) {
        note_reposition(*loop.audio_repositioned_to);
        loop.audio_repositioned_to.reset();
    }
    const bool export_mode = pipeline_.is_timeline_export_audio_mode();
    const bool record_export = export_mode && pipeline_.has_record_audio_sink();
    const bool section = (loop.playing || record_export) &&
                         (loop.fallback_audio_reader || setup_.fallback_reader_wanted || record_export);
    if (section) {
        const bool manual =
            should_use_manual_forward_path(loop.manual_forward_policy, loop.is_h26x, loop.is_prores, loop.speed);
        const bool manual_step = record_export || (tick.direction >= 0 && loop.speed <= 1.01f && manual);
        if (manual_step != prev_manual_step_) {
            prev_manual_step_ = manual_step;
            if (loop.local_audio_output) {
                loop.local_audio_output->clear_pending_samples();
                loop.local_audio_output->sync_to_time(std::max(tick.position, 0.0));
                loop.local_audio_output->set_playing(manual_step && loop.playing, loop.speed);
            }
            loop.manual_audio_active = false;
            clear_transition_marks();
            audio_anchor_.reset();
            if (manual_step && loop.fallback_audio_reader) {
                const double p = std::max(tick.position, 0.0);
                if (restart_reader(loop, p)) {
                    audio_anchor_ = p;
                } else {
                    common::log_warn(
                        "[MetalVideoDecoder] Failed to restart fallback audio reader when resuming <=1x audio clock");
                }
            }
        }
        const bool use_fallback_clock = record_export || manual_step ||
                                        (!setup_.tap_present && tick.direction >= 0 && std::fabs(loop.speed - 1.0f) <= 0.01f);
        const bool audible = is_audible(loop, tick.routed_to_pipeline);
        if (use_fallback_clock && manual_step && setup_.manual_step_audio && !record_export && !loop.local_audio_output &&
            audible) {
            const auto started = std::chrono::steady_clock::now();
            auto sink = LocalManualAudioOutput::new_for_manual_video(loop.muted, loop.volume, setup_.switches);
            if (sink) {
                const double took_ms = millis_since(started);
                if (took_ms >= 8.0) {
                    common::log_warn("[MetalVideoDecoder] Slow startup step: local manual audio output init took " +
                                     fixed_decimals(took_ms, 2) + " ms");
                }
                loop.local_audio_output = std::move(*sink);
                loop.local_audio_output->sync_to_time(std::max(tick.position, 0.0));
                loop.local_audio_output->set_playing(manual_step && loop.playing, loop.speed);
                lazy_sink_failure_logged_ = false;
                common::log_info("[MetalVideoDecoder] Manual-forward local audio output active (lazy init)");
            } else if (!lazy_sink_failure_logged_) {
                lazy_sink_failure_logged_ = true;
                common::log_warn("[MetalVideoDecoder] Failed to lazily create manual-forward local audio output: " +
                                 sink.error());
            }
        }
        if (use_fallback_clock) {
            bool disable_reader = false;
            create_reader_lazily(tick, loop, manual_step, record_export, audible);
            if (loop.fallback_audio_reader) run_reader_clock(tick, loop, player, manual_step, record_export, disable_reader);
            if (disable_reader) {
                loop.fallback_audio_reader.reset();
                if (pipeline_pcm_confirmed_ || awaiting_pipeline_pcm_) {
                    pipeline_pcm_confirmed_ = false;
                    awaiting_pipeline_pcm_ = false;
                    common::log_warn(
                        tick.suppress_direct_audio
                            ? "[MetalVideoDecoder] Pipeline audio extraction unavailable for this file; direct AVPlayer "
                              "audio remains disabled in manual-step mode"
                            : "[MetalVideoDecoder] Pipeline audio extraction unavailable for this file; keeping AVPlayer "
                              "direct audio");
                }
                if (loop.manual_audio_active) {
                    loop.manual_audio_active = false;
                    if (loop.local_audio_output) {
                        loop.local_audio_output->clear_pending_samples();
                        loop.local_audio_output->set_playing(false, loop.speed);
                    }
                }
                player.set_muted(direct_mute_value(loop, tick.suppress_direct_audio));
            }
        } else if (loop.manual_audio_active) {
            loop.manual_audio_active = false;
            if (loop.local_audio_output) loop.local_audio_output->clear_pending_samples();
            player.set_muted(direct_mute_value(loop, tick.suppress_direct_audio));
        }
    }

    if ((!loop.playing && !record_export) || (!loop.fallback_audio_reader && !setup_.fallback_reader_wanted)) {
        prev_manual_step_ = false;
        prev_audible_ = false;
        audio_anchor_.reset();
        last_reader_restart_at_.reset();
    }

    // PCM that stopped arriving: the player's own sound comes back.
    if (loop.playing && loop.manual_audio_active && older_than(last_pcm_at_, tick.now, milliseconds(1500))) {
        loop.manual_audio_active = false;
        if (loop.local_audio_output) {
            loop.local_audio_output->clear_pending_samples();
            loop.local_audio_output->set_playing(false, loop.speed);
        }
        common::log_debug(tick.suppress_direct_audio
                              ? "[MetalVideoDecoder] PCM tap stale; direct AVPlayer audio remains suppressed (manual-step "
                                "mode)"
                              : "[MetalVideoDecoder] PCM tap stale; reverting to AVPlayer direct audio fallback");
        player.set_volume(tick.suppress_direct_audio ? 0.0f : loop.volume);
        player.set_muted(direct_mute_value(loop, tick.suppress_direct_audio));
    }
}

void AudioClock::publish_tap(const AudioClockTick& tick, DecoderLoopState& loop, PlayerPort& player,
                             platform::av::Player& av) {
    if (!loop.playing) return;
    const bool use_local =
        should_use_local_video_audio_sink(pipeline_, setup_.source_key, setup_.switches.allow_local_audio_sink_with_pipeline);
    const bool audible = is_audible(loop, tick.routed_to_pipeline);
    const float gain = tick.routed_to_pipeline ? 1.0f : loop.volume;
    const bool sink_takes = use_local && loop.local_audio_output &&
                            !(pipeline_.has_record_audio_sink() && pipeline_.is_timeline_export_audio_mode());
    // The tap hands over what is due by the player's time, whatever the tick's length.
    auto tap = av.pull_tap_audio(tick.player_time);
    if (!tap || tap->samples.empty() || tap->channels == 0) {
        if (older_than(no_pcm_warned_at_, tick.now, milliseconds(5000))) {
            no_pcm_warned_at_ = tick.now;
            common::log_warn("[MetalVideoDecoder] No PCM tap data yet; using direct AVPlayer audio fallback");
        }
        return;
    }
    last_pcm_at_ = tick.now;
    no_pcm_warned_at_.reset();
    if (!loop.manual_audio_active && use_local && loop.local_audio_output) {
        loop.manual_audio_active = true;
        player.set_muted(true);
        common::log_info("[MetalVideoDecoder] Local manual audio sink active");
    }
    if (!audible) return;
    if (sink_takes) loop.local_audio_output->queue_samples(tap->samples);
    if (setup_.source_key) {
        pipeline_.publish_audio_samples_for_source(gain, tap->sample_rate, tap->channels, tap->samples, *setup_.source_key);
    } else {
        pipeline_.publish_audio_samples(gain, tap->sample_rate, tap->channels, tap->samples);
    }
}

void AudioClock::run_reader_clock(const AudioClockTick& tick, DecoderLoopState& loop, PlayerPort& player,
                                  bool manual_step, bool record_export, bool& disable_reader) {
    FallbackAssetAudioReader& reader = *loop.fallback_audio_reader;
    const double clock_pos = manual_step ? tick.position : tick.player_time;
    if (!std::isfinite(clock_pos) || clock_pos < 0.0) return;
    const std::uint64_t per_second =
        static_cast<std::uint64_t>(reader.sample_rate()) * static_cast<std::uint64_t>(reader.channels());
    const double scaled = clock_pos * static_cast<double>(per_second);
    const std::uint64_t target_sample = scaled >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                                                         : static_cast<std::uint64_t>(scaled);
    bool backward_jump = false;
    bool forward_jump = false;
    if (manual_step && audio_anchor_) {
        const AudioJumpTolerances tolerances = audio_jump_tolerances(setup_.fps);
        backward_jump = clock_pos + tolerances.backward_secs < *audio_anchor_;
        forward_jump = clock_pos > *audio_anchor_ + tolerances.forward_secs;
    }
    const bool audible = is_audible(loop, tick.routed_to_pipeline);
    if (audible != prev_audible_) {
        prev_audible_ = audible;
        if (loop.local_audio_output) {
            loop.local_audio_output->clear_pending_samples();
            loop.local_audio_output->sync_to_time(clock_pos);
            loop.local_audio_output->set_playing(audible && manual_step, loop.speed);
        }
        loop.manual_audio_active = false;
        clear_transition_marks();
        if (audible) {
            if (restart_reader(loop, clock_pos)) {
                last_reader_restart_at_ = tick.now;
                reader_progress_at_ = tick.now;
                audio_anchor_ = clock_pos;
            } else {
                common::log_warn("[MetalVideoDecoder] Failed to restart fallback audio reader after mute transition");
            }
        }
    }
    // Outside hand-stepping the player's time went back: the reader is more than a second ahead.
    const bool ahead = !manual_step && saturating_add(target_sample, per_second) < reader.position();
    const bool jump = backward_jump || ahead || forward_jump;
    const milliseconds cooldown = manual_step ? milliseconds(220) : milliseconds(320);
    if (jump && older_than(last_reader_restart_at_, tick.now, cooldown)) {
        if (manual_step && tick.now - setup_.routing_started_at < milliseconds(900)) {
            // Just after start-up the first steps settle the position; the
            // reader's count moves with them instead of restarting it.
            audio_anchor_ = clock_pos;
            reader.skip_to(std::max(reader.position(), target_sample));
        } else {
            last_reader_restart_at_ = tick.now;
            reader_progress_at_ = tick.now;
            if (restart_reader(loop, clock_pos)) {
                if (loop.local_audio_output) {
                    loop.local_audio_output->clear_pending_samples();
                    loop.local_audio_output->sync_to_time(clock_pos);
                    loop.local_audio_output->set_playing(manual_step && loop.playing, loop.speed);
                }
                loop.manual_audio_active = false;
                last_pcm_at_.reset();
                no_pcm_warned_at_.reset();
                reader_progress_at_.reset();
                empty_restart_count_ = 0;
                audio_anchor_ = clock_pos;
            } else {
                common::log_warn("[MetalVideoDecoder] Failed to restart fallback audio reader after timeline jump");
            }
        }
    } else if (!jump) {
        audio_anchor_ = clock_pos;
    }

    const std::uint64_t channels = std::max<std::uint32_t>(reader.channels(), 1);
    const std::uint64_t lead_samples =
        record_export ? 0 : std::max<std::uint64_t>(per_second * 90 / 1000, channels * 64);
    const std::uint64_t pump_target = saturating_add(target_sample, lead_samples);
    if (!audible || (manual_step && !loop.local_audio_output && !record_export)) {
        // Nothing would play the samples: the count keeps up so the sound
        // resumes at the clock, not where it went quiet.
        reader.skip_to(std::max(reader.position(), pump_target));
        no_pcm_warned_at_.reset();
        return;
    }
    const milliseconds pump_interval =
        record_export ? milliseconds(1)
        : (loop.local_audio_output && loop.local_audio_output->prefers_direct_sample_buffer_enqueue()) ? milliseconds(2)
                                                                                                        : milliseconds(5);
    if (last_pump_at_ && tick.now - *last_pump_at_ < pump_interval) return;
    last_pump_at_ = tick.now;
    const bool local_wanted =
        should_use_local_video_audio_sink(pipeline_, setup_.source_key, setup_.switches.allow_local_audio_sink_with_pipeline);
    LocalManualAudioOutput* sink = nullptr;
    if (local_wanted && (manual_step || pipeline_pcm_confirmed_ || loop.manual_audio_active)) {
        sink = loop.local_audio_output.get();
    }
    const std::size_t delivered =
        reader.pump_until(pump_target, sink, loop.muted, loop.volume, record_export, setup_.source_key, pipeline_);
    if (delivered > 0) {
        last_pcm_at_ = tick.now;
        no_pcm_warned_at_.reset();
        reader_progress_at_.reset();
        empty_restart_count_ = 0;
        if (loop.local_audio_output) loop.local_audio_output->set_playing(manual_step && loop.playing, loop.speed);
        if (awaiting_pipeline_pcm_ && !pipeline_pcm_confirmed_ && loop.local_audio_output) {
            pipeline_pcm_confirmed_ = true;
            common::log_info("[MetalVideoDecoder] Fallback pipeline PCM confirmed; muting direct AVPlayer audio");
        }
        if (pipeline_pcm_confirmed_ && !loop.manual_audio_active && loop.local_audio_output) {
            loop.manual_audio_active = true;
            player.set_muted(true);
            common::log_info("[MetalVideoDecoder] Fallback audio reader active");
        }
        return;
    }

    const std::int64_t status = reader.status();
    if (status == 2 || status == 3 || status == 4) {
        const milliseconds retry_interval = manual_step ? milliseconds(250) : milliseconds(750);
        if (older_than(reader_progress_at_, tick.now, retry_interval) &&
            older_than(last_reader_restart_at_, tick.now, milliseconds(350))) {
            reader_progress_at_ = tick.now;
            last_reader_restart_at_ = tick.now;
            if (manual_step || empty_restart_count_ < 6) {
                if (empty_restart_count_ < std::numeric_limits<std::uint32_t>::max()) ++empty_restart_count_;
                if (restart_reader(loop, clock_pos)) {
                    if (manual_step && empty_restart_count_ % 20 == 0) {
                        common::log_warn("[MetalVideoDecoder] Manual-forward fallback audio still empty after " +
                                         std::to_string(empty_restart_count_) + " restarts (status=" +
                                         status_text(status) + "); retrying");
                    }
                    if (loop.local_audio_output) {
                        loop.local_audio_output->clear_pending_samples();
                        loop.local_audio_output->sync_to_time(clock_pos);
                        loop.local_audio_output->set_playing(manual_step && loop.playing, loop.speed);
                    }
                    loop.manual_audio_active = false;
                    last_pcm_at_.reset();
                    no_pcm_warned_at_.reset();
                    audio_anchor_ = clock_pos;
                } else {
                    common::log_warn(std::string("[MetalVideoDecoder] Failed to restart fallback audio reader after status=") +
                                     status_text(status));
                }
            } else {
                common::log_warn(
                    std::string("[MetalVideoDecoder] Disabling fallback audio reader after repeated empty completions (status=") +
                    status_text(status) + ")");
                disable_reader = true;
            }
        }
    }
    if (!loop.fallback_audio_reader || disable_reader) return;
    const std::uint64_t written = loop.fallback_audio_reader->position();
    const std::uint64_t backlog = pump_target > written ? pump_target - written : 0;
    const std::uint64_t small = std::max<std::uint64_t>(per_second * 5 / 1000, channels);
    if (backlog <= small) {
        no_pcm_warned_at_.reset();
    } else if (older_than(no_pcm_warned_at_, tick.now, milliseconds(5000))) {
        no_pcm_warned_at_ = tick.now;
        const std::int64_t now_status = loop.fallback_audio_reader->status();
        common::log_warn("[MetalVideoDecoder] Fallback audio reader has no PCM yet (status=" + std::to_string(now_status) +
                         " " + status_text(now_status) + ", mute=" + (loop.muted ? "true" : "false") +
                         ", volume=" + fixed_decimals(loop.volume, 3) + ", target_samples=" + std::to_string(pump_target) +
                         ", sent_samples=" + std::to_string(written) + ", behind_samples=" + std::to_string(backlog) + ")");
    }
}

}  // namespace metal_engine::video
