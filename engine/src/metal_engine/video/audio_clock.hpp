#pragma once
// The clip's sound against its picture, once per tick: which clock the sound
// follows (the hand-stepped position or the player's own time), a reader that
// decodes the sound a fixed lead ahead of that clock, restarted when the
// clock jumps, retried when it runs dry, and the player's own sound muted
// while the reader's reaches a local sink and restored when it goes stale.
// The tick's instant and positions are handed in, so the clock can be
// stepped by hand.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "metal_engine/video/decoder_commands.hpp"
#include "metal_engine/video/video_switches.hpp"
#include "platform/audio/pipeline_port.hpp"
#include "platform/av/player.hpp"

namespace metal_engine::video {

// How far the hand-stepped clock may move, backwards and forwards, between
// two ticks before the reader is restarted at it.
struct AudioJumpTolerances {
    double backward_secs = 0.0;
    double forward_secs = 0.0;
};
AudioJumpTolerances audio_jump_tolerances(double fps);

// Fixed for the clip.
struct AudioClockSetup {
    std::filesystem::path path;
    double duration = 0.0;
    double fps = 60.0;
    bool has_audio_track = false;
    // Hand-stepped video whose sound comes through the pipeline.
    bool manual_step_audio = false;
    // A reader is wanted: for hand-stepped sound, or a tap that could not be made.
    bool fallback_reader_wanted = false;
    bool tap_present = false;
    MonotonicInstant routing_started_at{};
    std::optional<std::string> source_key;
    VideoSwitches switches;
};

// What changes from tick to tick.
struct AudioClockTick {
    MonotonicInstant now{};
    std::int8_t direction = 1;
    // The shared position (the clock of hand-stepped video).
    double position = 0.0;
    // The player's own time; read only when the clock follows the player.
    double player_time = 0.0;
    bool routed_to_pipeline = false;
    bool suppress_direct_audio = false;
};

class AudioClock {
public:
    AudioClock(AudioClockSetup setup, platform::audio::AudioPipelinePort& pipeline);

    // One tick's audio work on the loop's carried state; `player` is told to
    // mute or restore its own sound.
    void run(const AudioClockTick& tick, DecoderLoopState& loop, PlayerPort& player);

    // The player's sound tap while the clip plays: what is due by the
    // player's time goes to the pipeline (and the local sink, which then
    // stands in for the player's own sound); nothing is handed on while the
    // clip is inaudible.
    void publish_tap(const AudioClockTick& tick, DecoderLoopState& loop, PlayerPort& player, platform::av::Player& av);

    // A seek restarted the reader at `position`: the clock goes on from there.
    void note_reposition(double position);

    // Restarts of the reader this clock made (jumps, transitions, retries).
    std::uint64_t restart_count() const { return restart_count_; }

private:
    void run_reader_clock(const AudioClockTick& tick, DecoderLoopState& loop, PlayerPort& player, bool manual_step,
                          bool record_export, bool& disable_reader);
    void create_reader_lazily(const AudioClockTick& tick, DecoderLoopState& loop, bool manual_step, bool record_export,
                              bool audible);
    void clear_transition_marks();
    bool restart_reader(DecoderLoopState& loop, double at);
    bool direct_mute_value(const DecoderLoopState& loop, bool suppress) const;
    bool is_audible(const DecoderLoopState& loop, bool routed) const;

    AudioClockSetup setup_;
    platform::audio::AudioPipelinePort& pipeline_;
    std::optional<MonotonicInstant> last_pcm_at_;
    std::optional<MonotonicInstant> no_pcm_warned_at_;
    std::optional<MonotonicInstant> reader_progress_at_;
    std::optional<MonotonicInstant> reader_attempt_at_;
    std::optional<MonotonicInstant> last_reader_restart_at_;
    std::optional<MonotonicInstant> last_pump_at_;
    std::optional<MonotonicInstant> tap_warned_at_;
    std::uint32_t empty_restart_count_ = 0;
    std::optional<double> audio_anchor_;
    bool prev_manual_step_ = false;
    bool prev_audible_ = false;
    bool pipeline_pcm_confirmed_ = false;
    bool awaiting_pipeline_pcm_ = false;
    bool reader_unavailable_logged_ = false;
    bool lazy_sink_failure_logged_ = false;
    std::uint64_t restart_count_ = 0;
};

}  // namespace metal_engine::video
