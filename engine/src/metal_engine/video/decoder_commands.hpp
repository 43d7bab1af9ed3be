#pragma once
// How one decoder command takes effect on the decoder thread: on the loop's
// own playback state, on the state shared with the renderer, and on the
// clip's player. The command path and the playback loop both go through
// handle_decoder_command, so a command means the same thing wherever it is
// received.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "metal_engine/video/decoder_command.hpp"
#include "metal_engine/video/decoder_state.hpp"
#include "metal_engine/video/fallback_audio_reader.hpp"
#include "metal_engine/video/fallback_video_reader.hpp"
#include "metal_engine/video/local_audio_output.hpp"
#include "metal_engine/video/playback_tuning.hpp"
#include "metal_engine/video/prores_prefetch.hpp"
#include "platform/audio/pipeline_port.hpp"

namespace metal_engine::video {

// The clip's player as the commands drive it: a clock with a rate, exact
// seeks, mute and volume, and the picture for a time right away.
class PlayerPort {
public:
    virtual ~PlayerPort() = default;
    virtual void set_muted(bool muted) = 0;
    virtual void set_volume(float volume) = 0;
    virtual void set_rate(float rate) = 0;
    virtual void pause() = 0;
    virtual float rate() const = 0;
    virtual void seek_exact(double seconds) = 0;
    virtual std::optional<VideoFrame> copy_frame_at(double seconds) = 0;
};

struct PausedSeek {
    std::optional<double> target;
    std::optional<MonotonicInstant> issued_at;
    std::optional<MonotonicInstant> deadline;
    std::optional<MonotonicInstant> last_reseek_at;
    std::optional<MonotonicInstant> nudge_until;
    bool nudge_active = false;
};

// The reverse scheduler of ProRes clips: the chunk on show (oldest first,
// handed out from the back), received prefetch chunks, the worker in flight
// and its generation. A reset replaces all of it but the low-latency budget.
struct ReverseSchedulerState {
    std::deque<VideoFrame> ready_frames;
    std::optional<ReversePrefetchChunk> prefetch_ready;
    // A chunk that ends at the loop end, kept for the first chunk after a wrap.
    std::optional<ReversePrefetchChunk> wrap_prefetch_ready;
    std::shared_ptr<ReversePrefetchChannel> prefetch_rx;
    bool prefetch_in_flight = false;
    std::uint64_t generation = 0;
    double next_anchor = 0.0;
    std::uint32_t empty_streak = 0;
    std::optional<MonotonicInstant> last_stall_log_at;
    std::uint32_t repeat_streak = 0;
    std::optional<double> last_presented_ts;
    std::optional<double> last_failed_anchor;
    std::uint32_t prefetch_failures = 0;
    // Seeded from the forward frames by a direction switch: the first jump is not a reset.
    bool warm_seeded = false;
    // Chunks still to be built small and asynchronously after a wrap or a switch into reverse.
    std::uint8_t burst_remaining = 0;
};

struct ForwardSchedulerState {
    // Frames of a forced restart from the in point, handed out from the front.
    std::deque<VideoFrame> ready_frames;
    std::optional<ForwardPrefetchChunk> prefetch_ready;
    std::shared_ptr<ForwardPrefetchChannel> prefetch_rx;
    bool prefetch_in_flight = false;
    std::unique_ptr<FallbackAssetVideoReader> stream_reader;
    // The stream restarted with its reader kept open: the next pull moves the
    // reader to the new start instead of opening the file again.
    bool stream_reader_rewind_pending = false;
    // A reader already at the in point, opened shortly before the loop end,
    // which takes over when the stream runs dry.
    std::unique_ptr<FallbackAssetVideoReader> wrap_reader;
    // The reader a hand-over replaced, kept to become the next pass's
    // hand-over reader: a looping clip moves two readers back and forth
    // instead of opening one per pass.
    std::unique_ptr<FallbackAssetVideoReader> spare_reader;
    std::uint64_t generation = 0;
    double next_anchor = 0.0;
    std::uint32_t empty_streak = 0;
    std::uint32_t repeat_streak = 0;
    std::optional<double> last_accepted_ts;
    std::optional<MonotonicInstant> diag_log_at;
    std::array<std::uint32_t, 2> recovery_counters{};
    std::optional<MonotonicInstant> recovery_at;
    std::optional<double> recovery_time;
    std::uint8_t burst_remaining = 0;
};

// The loop's carried state that the commands read and write.
struct DecoderLoopState {
    // Fixed at set-up.
    double duration = 0.0;
    double fps = 60.0;
    bool is_prores = false;
    bool is_h26x = false;
    bool has_video_track = true;
    bool has_audio_track = false;
    bool manual_forward_policy = false;
    bool audio_disabled = false;
    bool prores_pull_reader_active = false;
    bool suppress_direct_player_audio = false;
    std::size_t warm_start_depth = 0;
    double megapixels = 2.0;
    // Small asynchronous chunks after a reverse wrap or a switch into reverse.
    std::uint8_t prefetch_burst = 2;
    std::optional<ProResReverseTuningState> reverse_tuning;

    bool playing = false;
    bool loop_enabled = true;
    float speed = 1.0f;
    float volume = 1.0f;
    bool muted = false;
    bool manual_audio_active = false;
    std::unique_ptr<LocalManualAudioOutput> local_audio_output;
    std::unique_ptr<FallbackAssetAudioReader> fallback_audio_reader;
    std::array<std::optional<MonotonicInstant>, 3> manual_audio_marks{};
    std::uint64_t manual_audio_mark_count = 0;
    std::optional<double> last_audio_restart_time;
    // A seek moved the sound to here; the audio clock takes it as its new anchor.
    std::optional<double> audio_repositioned_to;
    std::optional<VideoFrame> loop_start_frame;
    // Reads the in-point frame before each wrap; kept open from loop to loop.
    std::unique_ptr<FallbackAssetVideoReader> loop_start_reader;
    std::optional<std::pair<std::optional<double>, std::optional<double>>> loop_start_window;
    PausedSeek paused_seek;
    double last_seek_target = 0.0;
    std::optional<double> last_copied_item_time;
    std::optional<MonotonicInstant> last_copy_at;
    std::uint32_t forward_stall_ticks = 0;
    // The player path's fetch bookkeeping, cleared on every reposition.
    std::optional<MonotonicInstant> last_fetch_at;
    std::optional<double> last_accepted_pts;
    std::uint32_t null_pixel_buffer_streak = 0;
    // Where the next manual forward tick starts (set by a seek and a forced wrap).
    std::optional<double> pending_target;
    std::optional<MonotonicInstant> next_tick;
    std::optional<MonotonicInstant> reverse_next_due;
    double last_ts = 0.0;
    std::optional<double> last_pull_start;
    std::array<std::uint32_t, 2> avplayer_path_counters{};
    ReverseSchedulerState reverse;
    ForwardSchedulerState forward;
    std::deque<VideoFrame> recent_forward_frames;
    bool forward_loop_wrap_handoff = false;
    std::optional<double> pull_reader_restart_target;
    std::optional<MonotonicInstant> pull_reader_restart_at;
    // Raising a generation drops late results; cancelling stops the work itself.
    PrefetchWorkers* prefetch_workers = nullptr;
};

struct DecoderCommandContext {
    std::mutex& state_mutex;
    DecoderState& state;
    PlayerPort& player;
    platform::audio::AudioPipelinePort& pipeline;
};

void handle_decoder_command(DecoderCommand command, DecoderLoopState& loop, DecoderCommandContext& context);

// Shared steps, also used by the loop.
void reset_reverse_scheduler(DecoderLoopState& loop, double anchor);
void reset_forward_scheduler(DecoderLoopState& loop, double anchor);
// As reset_forward_scheduler, but the stream reader stays open for the next
// pull to move back. A loop restarts the stream at every pass; a new reader
// per pass built a decoder and a picture pool each time while the old one's
// pictures were still queued and on screen.
void restart_forward_stream(DecoderLoopState& loop, double anchor);
void warm_handoff(DecoderLoopState& loop, DecoderCommandContext& context, double anchor);

}  // namespace metal_engine::video
