#include "metal_engine/video/decoder_loop.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/logging.hpp"
#include "common/result.hpp"
#include "common/text.hpp"
#include "metal_engine/video/audio_policy.hpp"
#include "metal_engine/video/codec_classification.hpp"
#include "metal_engine/video/frame_queue.hpp"
#include "metal_engine/video/guarded_call.hpp"
#include "metal_engine/video/loop_runtime.hpp"
#include "metal_engine/video/paused_seek.hpp"
#include "metal_engine/video/reader_helpers.hpp"

namespace metal_engine::video {

namespace {

constexpr int kCommandsPerTick = 64;

struct CodecFlags {
    bool prores = false;
    bool prores_alpha = false;
    bool h26x = false;
};

CodecFlags classify(const std::optional<std::string>& hint, std::optional<bool> alpha_hint, std::uint32_t subtype) {
    CodecFlags flags;
    if (hint && !common::trim_unicode_whitespace(*hint).empty()) {
        flags.prores = hint_is_prores_codec(*hint);
        flags.prores_alpha = hint_is_prores_alpha_codec(*hint);
        flags.h26x = hint_is_h26x_codec(*hint);
    }
    if (alpha_hint) {
        flags.prores = flags.prores || *alpha_hint;
        flags.prores_alpha = *alpha_hint;
    }
    if (!flags.prores && !flags.h26x && subtype != 0) {
        common::log_info("[MetalVideoDecoder] Primary video track subtype: " + fourcc_string(subtype));
        flags.prores = is_prores_codec_subtype(subtype);
        flags.h26x = is_h26x_codec_subtype(subtype);
        if (!alpha_hint) flags.prores_alpha = is_prores_alpha_codec_subtype(subtype);
    }
    return flags;
}

// The clip cannot play: said at ERROR and kept in the clip's state, so the
// media control reports why a loaded clip shows nothing.
void record_open_failure(DecoderLoopArgs& args, const std::string& error) {    std::string line = "[MetalVideoDecoder] Failed to create AVPlayer for: ";
    line.append(args.path.string()).append(": ").append(error);
    common::log_error(line);
    std::lock_guard lock(*args.state_mutex);
    args.state->open_error = error;
    args.state->is_playing = false;
}

// Start-up audio routing: which of the tap, the fallback reader and the local
// sink this clip uses, and whether the player's own sound is silenced.
void route_audio(LoopRuntime& runtime, bool audio_disabled) {
    const MonotonicInstant routing_started_at = LoopClock::now();
    DecoderLoopState& loop = runtime.loop;
    DecoderLoopArgs& args = runtime.args;
    const std::optional<std::string_view> key =
        args.audio_source_key ? std::optional<std::string_view>(*args.audio_source_key) : std::nullopt;
    if (!loop.has_video_track) common::log_info("[MetalVideoDecoder] No embedded video track detected (audio-only source)");
    if (!loop.has_audio_track) {
        common::log_info(
            "[MetalVideoDecoder] No embedded audio track detected; skipping manual-step audio backend for this clip");
    }
    runtime.manual_step_audio = !audio_disabled && loop.has_audio_track &&
                                should_use_manual_forward_path(loop.manual_forward_policy, loop.is_h26x, loop.is_prores, 1.0f);
    const VideoSwitches& switches = args.switches;
    const bool allow_manual = switches.allow_direct_audio_with_manual_step;
    const bool allow_pipeline = switches.allow_direct_audio_with_pipeline;
    const bool allow_managed = switches.allow_direct_audio_for_managed_sources;
    const DirectAudioPolicy policy = should_suppress_direct_player_audio(
        runtime.pipeline, key, runtime.manual_step_audio, allow_manual, allow_pipeline, allow_managed);
    loop.suppress_direct_player_audio = policy.suppress;
    if (audio_disabled || runtime.manual_step_audio) {
        runtime.audio_tap_enabled = false;
    } else if (policy.monitor || policy.routed || key) {
        runtime.audio_tap_enabled = true;
    } else {
        runtime.audio_tap_enabled = switches.audio_tap;
    }
    runtime.audio_tap_enabled = runtime.audio_tap_enabled && loop.has_audio_track;
    if (runtime.manual_step_audio) {
        loop.fallback_audio_reader = FallbackAssetAudioReader::create(args.path, 0.0, loop.duration);
        if (loop.fallback_audio_reader) {
            common::log_info("[MetalVideoDecoder] AVAssetReader audio fallback enabled (embedded NDI/local latency path)");
        } else {
            common::log_warn(
                "[MetalVideoDecoder] AVAssetReader audio fallback unavailable; NDI audio/local latency control disabled "
                "for this file");
        }
        if (switches.eager_local_audio_output &&
            should_use_local_video_audio_sink(runtime.pipeline, key, switches.allow_local_audio_sink_with_pipeline)) {
            auto sink = LocalManualAudioOutput::new_for_manual_video(loop.muted, loop.volume, switches);
            if (sink) {
                loop.local_audio_output = std::move(*sink);
            } else {
                common::log_warn("[MetalVideoDecoder] Failed to create manual-forward local audio output: " + sink.error());
            }
        }
        common::log_info(
            "[MetalVideoDecoder] Audio output path: manual-forward fallback reader -> local manual audio sink (lazy reader "
            "init)");
    } else if (policy.suppress) {
        common::log_info(
            "[MetalVideoDecoder] Audio output path: AVPlayer direct (suppressed/muted; audio expected via managed "
            "pipeline route)");
    } else {
        common::log_info("[MetalVideoDecoder] Audio output path: AVPlayer direct.");
    }
    AudioClockSetup setup;
    setup.path = args.path;
    setup.duration = loop.duration;
    setup.fps = loop.fps;
    setup.has_audio_track = loop.has_audio_track;
    setup.manual_step_audio = runtime.manual_step_audio;
    setup.fallback_reader_wanted = runtime.manual_step_audio;
    setup.tap_present = runtime.audio_tap_enabled;
    setup.routing_started_at = routing_started_at;
    setup.source_key = args.audio_source_key;
    setup.switches = switches;
    runtime.audio_clock = std::make_unique<AudioClock>(std::move(setup), runtime.pipeline);
}

void teardown(LoopRuntime& runtime) {
    DecoderLoopState& loop = runtime.loop;
    if (loop.local_audio_output) {
        loop.local_audio_output->clear_pending_samples();
        loop.local_audio_output->set_playing(false, loop.speed);
        loop.local_audio_output.reset();
    }
    loop.fallback_audio_reader.reset();
    objc_try_call("AVPlayer pause (decoder shutdown)", [&] { runtime.player.pause(); });
}

}  // namespace

void dispatch_decoder_command(LoopRuntime& runtime, DecoderCommand command) {
    objc_try_call("DecoderCommand dispatch",
                  [&] { handle_decoder_command(std::move(command), runtime.loop, runtime.context); });
}

void sleep_until(LoopClock::time_point deadline) {
    // The steady clock is CLOCK_MONOTONIC, so its epoch count is an absolute monotonic time.
    const auto since_epoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    timespec when{};
    when.tv_sec = static_cast<time_t>(seconds.count());
    when.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

double frame_interval(const LoopRuntime& runtime) { return 1.0 / std::max(runtime.loop.fps, 1.0); }

PlaybackRange read_playback_range(LoopRuntime& runtime, double duration) {
    std::lock_guard lock(runtime.state_mutex);
    return PlaybackRange{runtime.state.seek_in.value_or(0.0), runtime.state.seek_out.value_or(duration),
                         runtime.state.playback_mode};
}

void stop_at_boundary(LoopRuntime& runtime, PlaybackMode mode) {
    runtime.loop.loop_start_frame.reset();
    runtime.loop.loop_start_window.reset();
    runtime.player.pause();
    runtime.loop.playing = false;
    std::lock_guard lock(runtime.state_mutex);
    runtime.state.is_playing = false;
    if (mode == PlaybackMode::Clear) runtime.state.video_opacity = 0.0f;
}

namespace {

// The switches the loop reads once, when the clip opens.
struct LoopSwitches {
    bool audio_disabled = false;
    bool disable_manual_forward = false;
    bool simple_loop_mode = false;
};

LoopSwitches loop_switches_from(const VideoSwitches& video) {
    LoopSwitches switches;
    switches.audio_disabled = video.audio_disabled;
    switches.disable_manual_forward = video.disable_manual_forward;
    switches.simple_loop_mode = video.simple_loop_mode;
    common::log_info(switches.simple_loop_mode
                         ? "[MetalVideoDecoder] Simple loop-wrap mode active (OV_VIDEO_SIMPLE_LOOP_MODE=1): disabled "
                           "lookahead/prefetch/recovery optimizations"
                         : "[MetalVideoDecoder] Advanced loop-wrap mode active (default; set OV_VIDEO_SIMPLE_LOOP_MODE=1 "
                           "to force simple mode)");
    return switches;
}

// Opening: the loop's starting state from the probe, the hints and the
// switches, the source's kind published to the handle, and the player. The
// error says why the clip cannot play.
common::Result<std::unique_ptr<platform::av::Player>> open_clip(const DecoderLoopArgs& args,
                                                                const LoopSwitches& switches, DecoderLoopState& loop) {
    if (!args.probe) {
        return common::fail("the file could not be probed");
    }
    const bool audio_disabled = switches.audio_disabled;
    const bool disable_manual_forward = switches.disable_manual_forward;
    const bool has_video = args.probe->has_video;
    const CodecFlags flags = classify(args.codec_hint, args.prores_alpha_hint, args.probe->codec_fourcc);

    loop.duration = args.duration;
    loop.fps = args.fps;
    loop.is_prores = flags.prores;
    loop.is_h26x = flags.h26x;
    loop.has_video_track = has_video;
    loop.has_audio_track = args.probe->has_audio && !audio_disabled;
    loop.audio_disabled = audio_disabled;
    loop.manual_forward_policy = !disable_manual_forward && has_video;
    loop.prores_pull_reader_active = flags.prores && has_video;
    loop.volume = audio_disabled ? 0.0f : 1.0f;
    loop.muted = audio_disabled;
    if (loop.manual_forward_policy) {
        common::log_info(
            "[MetalVideoDecoder] Manual forward path active (non-HAP policy; set OV_VIDEO_DISABLE_MANUAL_FORWARD=1 to "
            "disable non-HAP <=1x manual)");
    } else if (!disable_manual_forward) {
        common::log_info(
            "[MetalVideoDecoder] Audio-only source detected; bypassing non-HAP manual-step policy and using "
            "AVPlayer-rate audio path");
    }
    common::log_info(std::string("[MetalVideoDecoder] Codec path detect: prores=") + (flags.prores ? "true" : "false") +
                     " h26x=" + (flags.h26x ? "true" : "false") + " has_video_track=" + (has_video ? "true" : "false") +
                     " pull_reader_active=" + (loop.prores_pull_reader_active ? "true" : "false"));
    {
        std::lock_guard lock(*args.state_mutex);
        args.state->is_hap_source = false;
        args.state->is_prores_source = flags.prores;
        args.state->is_h26x_source = flags.h26x;
        loop.loop_enabled = args.state->loop_enabled;
        const double megapixels = args.state->width != 0 && args.state->height != 0
                                      ? static_cast<double>(args.state->width) * args.state->height / 1e6
                                      : 2.0;
        if (flags.prores) loop.reverse_tuning.emplace(std::max(args.fps, 1.0), megapixels);
        loop.megapixels = megapixels;
        loop.prefetch_burst = megapixels >= 30.0 ? 3 : 2;
    }
    if (flags.prores) {
        loop.warm_start_depth =
            static_cast<std::size_t>(std::max(playback_tuning::prores_reverse_warm_start_count(std::max(args.fps, 1.0)), 0));
    }

    // The routing decides whether the player decodes sound into its tap; it
    // needs only what the probe already told, so it runs before the player opens.
    platform::av::PlayerOptions options;
    options.path = args.path;
    options.video_format = args.output_format->eight_bit_picture_format();
    options.faults = args.player_faults;
    // Most clips with sound use the tap; the routing below turns it off for
    // the others (a reopen), so the common case opens the file once.
    options.audio_tap = loop.has_audio_track;
    return platform::av::Player::open(options);
}

// Configuring the opened clip: its sound routing, the player's own volume and
// tap.
void configure_clip(LoopRuntime& runtime, const LoopSwitches& switches) {
    DecoderLoopState& loop = runtime.loop;
    ClipPlayer& player = runtime.player;
    const bool audio_disabled = switches.audio_disabled;
    runtime.simple_loop_mode = switches.simple_loop_mode;
    common::log_info("[MetalVideoDecoder] Created AVPlayer for: " + runtime.args.path.string());
    if (audio_disabled) {
        player.set_volume(0.0f);
        player.set_muted(true);
    }
    route_audio(runtime, audio_disabled);
    if (loop.suppress_direct_player_audio) {
        player.set_volume(0.0f);
        player.set_muted(true);
    }
    player.av().set_audio_tap(runtime.audio_tap_enabled);
    if (runtime.audio_tap_enabled) {
        common::log_info(
            "[MetalVideoDecoder] AVPlayerItemAudioOutput enabled for embedded NDI audio bridge (layout=InterleavedF32)");
    }
    const auto status = player.av().status();
    common::log_info("[MetalVideoDecoder] Player item status: " + std::to_string(static_cast<std::int64_t>(status)) +
                     " (0=Unknown, 1=ReadyToPlay, 2=Failed)");
}

// Running: one pass per tick until the handle stops the clip or goes away.
void run_clip(LoopRuntime& runtime) {
    DecoderLoopArgs& args = runtime.args;
    DecoderLoopState& loop = runtime.loop;
    ClipPlayer& player = runtime.player;
    MonotonicInstant audio_policy_refreshed_at = LoopClock::now();
    const std::optional<std::string_view> source_key =
        args.audio_source_key ? std::optional<std::string_view>(*args.audio_source_key) : std::nullopt;
    while (args.running->load(std::memory_order_relaxed)) {
        const MonotonicInstant tick_start = LoopClock::now();
        if (tick_start - audio_policy_refreshed_at >= std::chrono::milliseconds(120)) {
            audio_policy_refreshed_at = tick_start;
            const DirectAudioPolicy policy =
                should_suppress_direct_player_audio(runtime.pipeline, source_key, runtime.manual_step_audio, false, false, false);
            if (policy.suppress != loop.suppress_direct_player_audio) {
                loop.suppress_direct_player_audio = policy.suppress;
                player.set_volume(policy.suppress ? 0.0f : loop.volume);
                player.set_muted(loop.muted || loop.manual_audio_active || policy.suppress);
                common::log_info(std::string("[MetalVideoDecoder] Direct AVPlayer audio policy update: ") +
                                 (policy.suppress ? "suppressed" : "enabled"));
            }
        }

        for (int drained = 0; drained < kCommandsPerTick; ++drained) {
            DecoderCommand command;
            const ReceiveStatus received = args.commands->try_receive(command);
            if (received == ReceiveStatus::command) {
                dispatch_decoder_command(runtime, std::move(command));
                continue;
            }
            if (received == ReceiveStatus::disconnected) args.running->store(false, std::memory_order_relaxed);
            break;
        }

        if (!loop.playing) {
            if (loop.has_video_track) {
                if (loop.paused_seek.target) {
                    PausedSeekContext paused{player, runtime.state_mutex, runtime.state, loop.fps,
                                             runtime.pipeline.is_timeline_export_audio_mode(),
                                             loop.muted || loop.manual_audio_active || loop.suppress_direct_player_audio};
                    if (refresh_paused_seek(loop.paused_seek, paused, LoopClock::now())) {
                        std::lock_guard lock(runtime.state_mutex);
                        runtime.state.seek_issued_at.reset();
                        runtime.state.seek_target.reset();
                    }
                }
            } else {
                loop.paused_seek = PausedSeek{};
            }
        }
        std::int8_t direction = 1;
        AudioClockTick audio_tick;
        {
            std::lock_guard lock(runtime.state_mutex);
            direction = runtime.state.direction;
            audio_tick.position = runtime.state.current_time;
        }
        if (runtime.audio_clock) {
            audio_tick.now = LoopClock::now();
            audio_tick.direction = direction;
            audio_tick.player_time = player.output_item_time();
            audio_tick.routed_to_pipeline = source_key && runtime.pipeline.has_screen_route_for_source(*source_key);
            audio_tick.suppress_direct_audio = loop.suppress_direct_player_audio;
            if (runtime.audio_tap_enabled) runtime.audio_clock->publish_tap(audio_tick, loop, player, player.av());
            runtime.audio_clock->run(audio_tick, loop, player);
        }
        const bool manual = should_use_manual_forward_path(loop.manual_forward_policy, loop.is_h26x, loop.is_prores, loop.speed);
        const bool reverse_tick = loop.playing && direction < 0;
        const bool manual_forward_tick = loop.playing && direction >= 0 && manual;
        if (!reverse_tick) {
            loop.reverse_next_due.reset();
            reset_reverse_scheduler(loop, 0.0);
        }
        if (!manual_forward_tick) {
            loop.next_tick.reset();
            loop.pending_target.reset();
            reset_forward_scheduler(loop, 0.0);
        }
        if (reverse_tick) {
            run_reverse_tick(runtime);
            continue;
        }
        if (manual_forward_tick) {
            run_manual_forward_tick(runtime);
            continue;
        }
        if (!loop.playing) {
            const auto idle = loop.paused_seek.target ? std::chrono::milliseconds(2)
                              : runtime.pipeline.is_timeline_export_audio_mode() ? std::chrono::milliseconds(1)
                                                                                  : std::chrono::milliseconds(16);
            // A command ends the idle wait early and takes effect at once.
            DecoderCommand command;
            const ReceiveStatus received = args.commands->receive_until(command, LoopClock::now() + idle);
            if (received == ReceiveStatus::command) {
                dispatch_decoder_command(runtime, std::move(command));
            } else if (received == ReceiveStatus::disconnected) {
                args.running->store(false, std::memory_order_relaxed);
            }
            continue;
        }
        run_player_forward_tick(runtime);
    }
}

}  // namespace

void decoder_loop(DecoderLoopArgs args) {
    if (args.path.string().find('\0') != std::string::npos) {
        record_open_failure(args, "path contains a NUL byte");
        return;
    }
    const LoopSwitches switches = loop_switches_from(args.switches);
    PrefetchWorkers prefetch_workers;
    DecoderLoopState loop;
    loop.prefetch_workers = &prefetch_workers;
    auto opened = open_clip(args, switches, loop);
    if (!opened) {
        record_open_failure(args, opened.error());
        return;
    }
    ClipPlayer player(std::move(*opened), *args.output_format);
    DecoderCommandContext context{*args.state_mutex, *args.state, player, *args.pipeline};
    LoopRuntime runtime(args, player, loop, context);
    configure_clip(runtime, switches);
    run_clip(runtime);
    teardown(runtime);
    // Stop the workers before the readers and the sink go.
    prefetch_workers.cancel_all();
}

}  // namespace metal_engine::video
