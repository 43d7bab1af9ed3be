#pragma once
// What one tick of the playback loop works with: the clip's player, the
// carried state the commands share, the state shared with the renderer, and
// the values the loop fixed at start-up. Internal to the loop's files.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "compositor/playback_mode.hpp"
#include "metal_engine/video/audio_clock.hpp"
#include "metal_engine/video/clip_player.hpp"
#include "metal_engine/video/decoder_commands.hpp"
#include "metal_engine/video/decoder_loop.hpp"

namespace metal_engine::video {

using LoopClock = std::chrono::steady_clock;

struct LoopRuntime {
    LoopRuntime(DecoderLoopArgs& loop_args, ClipPlayer& clip_player, DecoderLoopState& carried,
                DecoderCommandContext& command_context)
        : args(loop_args),
          state_mutex(*loop_args.state_mutex),
          state(*loop_args.state),
          player(clip_player),
          loop(carried),
          context(command_context),
          pipeline(*loop_args.pipeline) {}

    DecoderLoopArgs& args;
    std::mutex& state_mutex;
    DecoderState& state;
    ClipPlayer& player;
    DecoderLoopState& loop;
    DecoderCommandContext& context;
    platform::audio::AudioPipelinePort& pipeline;
    // The injected reader faults of the clip's tests; none outside them.
    std::shared_ptr<const platform::av::ReaderFaults> reader_faults() const {
        if (!args.player_faults) return nullptr;
        return std::shared_ptr<const platform::av::ReaderFaults>(args.player_faults, &args.player_faults->readers);
    }
    bool simple_loop_mode = false;
    bool manual_step_audio = false;
    bool audio_tap_enabled = false;
    // Made once the sound's routing is known.
    std::unique_ptr<AudioClock> audio_clock;

    // The player path's own carried values.
    bool new_pixel_buffer_unreliable = false;
    std::optional<MonotonicInstant> last_boundary_at;
    std::uint64_t health_tick_counter = 0;

    // The manual forward stream.
    std::uint64_t stream_restart_count = 0;
    std::uint64_t stream_loop_wrap_count = 0;
    bool stream_scheduler_logged = false;
    bool stream_path_verify_logged = false;
    // Number the loop-wrap consume and prefetch schedule messages; never reset.
    std::uint64_t forward_consume_count = 0;
    std::uint64_t forward_schedule_count = 0;
    bool reverse_scheduler_logged = false;
    // Numbers in the reverse scheduler's messages; never reset.
    std::uint64_t reverse_schedule_count = 0;
    std::uint64_t reverse_consume_count = 0;
    std::uint64_t reverse_sync_build_count = 0;
};

// How a branch leaves the tick: through the tick end or straight to the loop head.
enum class TickExit { tick_end, loop_head };

// Hands one command to the command module; a failure is contained and logged.
void dispatch_decoder_command(LoopRuntime& runtime, DecoderCommand command);

// Sleeps until an absolute instant of the steady clock (no drift from wake-up latency).
void sleep_until(LoopClock::time_point deadline);

double frame_interval(const LoopRuntime& runtime);

// The next point of a tick grid; missed points are skipped, not caught up.
LoopClock::time_point next_grid_point(std::optional<MonotonicInstant>& next, double interval_secs);
// The clip's position under the state lock.
double read_position(LoopRuntime& runtime);

struct PlaybackRange {
    double seek_in = 0.0;
    double seek_out = 0.0;
    compositor::PlaybackMode mode = compositor::PlaybackMode::Loop;
};
// The range and mode under the state lock; `seek_out` defaults to `duration`.
PlaybackRange read_playback_range(LoopRuntime& runtime, double duration);

// Ends the clip at a range boundary for "hold" and "clear": stops playing,
// and for "clear" hides the picture.
void stop_at_boundary(LoopRuntime& runtime, compositor::PlaybackMode mode);

TickExit run_player_forward_tick(LoopRuntime& runtime);
void run_manual_forward_tick(LoopRuntime& runtime);
void run_reverse_tick(LoopRuntime& runtime);
// The chunk scheduler with prefetch workers that reverse ticks of ProRes clips run.
void run_prores_reverse_tick(LoopRuntime& runtime);
// Reverse play reached the in point: wrap to the out point, bounce, or stop, as the mode says.
void finish_reverse_at_in_point(LoopRuntime& runtime, const PlaybackRange& range);

enum class WaitSide { forward, reverse };
// Handles commands until the deadline; a repositioning command ends the wait at once.
void paced_command_wait(LoopRuntime& runtime, LoopClock::time_point deadline, WaitSide side);

}  // namespace metal_engine::video
