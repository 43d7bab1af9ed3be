#include "metal_engine/video/video_decoder.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include <malloc.h>

#include "common/logging.hpp"
#include "common/numeric.hpp"
#include "metal_engine/video/decoder_loop.hpp"
#include "metal_engine/video/frame_queue.hpp"
#include "metal_engine/video/guarded_call.hpp"
#include "platform/av/media_probe.hpp"

namespace metal_engine::video {

namespace {

struct ThreadArgs {
    explicit ThreadArgs(DecoderThreadEnd thread_end) : end(std::move(thread_end)) {}

    DecoderThreadEnd end;
    DecoderLoopArgs loop;
    double fallback_fps = 60.0;
    double fallback_duration = 0.0;
    std::shared_ptr<const void> lifetime;
};

ProbedVideo probed_from(const platform::av::MediaProbe& probe) {
    ProbedVideo video;
    if (!probe.has_video) {
        video.duration = std::isfinite(probe.duration_secs) && probe.duration_secs > 0.0 ? probe.duration_secs : 0.0;
        return video;
    }
    if (std::isfinite(probe.nominal_fps) && probe.nominal_fps > 0.0) {
        video.fps = probe.nominal_fps;
    } else if (std::isfinite(probe.min_frame_duration_secs) && probe.min_frame_duration_secs > 0.0) {
        video.fps = std::clamp(1.0 / probe.min_frame_duration_secs, 1.0, 240.0);
    }
    video.width = probe.width;
    video.height = probe.height;
    video.duration = probe.duration_secs;
    return video;
}

// Everything the clip holds on this thread (player, codec, queued frames) is
// released when this returns.
void run_decoder(ThreadArgs& args) {
    const std::string path = args.loop.path.string();
    ProbedVideo probed{0, 0, args.fallback_fps, args.fallback_duration};
    auto probe = platform::av::probe_media(args.loop.path);
    if (probe && (probe->has_video || probe->has_audio)) {
        probed = probed_from(*probe);
        args.loop.probe = *probe;
    } else {
        const std::string error = probe ? std::string("No playable audio/video track found") : probe.error();
        common::log_warn("[MetalVideoDecoder] Async probe failed for '" + path + "': " + error + "; using defaults");
    }
    {
        std::lock_guard lock(*args.loop.state_mutex);
        args.loop.state->width = probed.width;
        args.loop.state->height = probed.height;
        args.loop.state->fps = probed.fps;
        args.loop.state->duration = probed.duration;
    }
    args.loop.fps = std::isfinite(probed.fps) && probed.fps > 0.0 ? probed.fps : std::max(args.fallback_fps, 1.0);
    args.loop.duration =
        std::isfinite(probed.duration) && probed.duration > 0.0 ? probed.duration : std::max(args.fallback_duration, 0.0);
    // Nothing thrown inside the loop may end the process: it is logged and
    // the clip goes on without frames until it is released.
    const std::shared_ptr<std::mutex> state_mutex = args.loop.state_mutex;
    const std::shared_ptr<DecoderState> state = args.loop.state;
    if (!objc_try_call("decoder_loop", [&] { decoder_loop(std::move(args.loop)); })) {
        std::lock_guard lock(*state_mutex);
        clear_decoder_frames(*state, true);
        state->is_playing = false;
        state->open_error = "Failed to decode: the decoder thread stopped on an error";
    }
}

// Marks the end even when something escapes the run, so the owner never
// waits for a thread that is already gone.
class EndMarkOnReturn {
public:
    explicit EndMarkOnReturn(DecoderThreadEnd& end) : end_(end) {}
    ~EndMarkOnReturn() { end_.mark_ended(); }
    EndMarkOnReturn(const EndMarkOnReturn&) = delete;
    EndMarkOnReturn& operator=(const EndMarkOnReturn&) = delete;

private:
    DecoderThreadEnd& end_;
};

void decoder_thread(ThreadArgs args) {
    const EndMarkOnReturn end_mark(args.end);
    run_decoder(args);
    // The clip's frames and codec buffers were freed on this thread and on
    // the codec's own workers, into glibc's per-thread arenas, which keep
    // freed pages resident. Without handing them back, every cycle of
    // loading and unloading a set of clips left the engine larger by part of
    // that cycle's peak. Done here, once the clip is gone, so the render
    // thread never pays for it.
    malloc_trim(0);
}

}  // namespace

common::Result<ProbedVideo> probe_video(const std::filesystem::path& path) {
    if (path.string().find('\0') != std::string::npos) {
        return common::fail("Invalid path: path contains a NUL byte");
    }
    auto probe = platform::av::probe_media(path);
    if (!probe) return common::fail(probe.error());
    if (!probe->has_video && !probe->has_audio) return common::fail("No playable audio/video track found");
    return probed_from(*probe);
}

common::Result<std::unique_ptr<MetalVideoDecoder>> MetalVideoDecoder::new_with_hints(
    DecoderThreads& threads, const std::filesystem::path& path, std::optional<std::string> codec_hint,
    std::optional<bool> prores_alpha_hint, std::optional<std::string> audio_source_key,
    std::shared_ptr<platform::audio::AudioPipelinePort> pipeline, const VideoSwitches& switches,
    std::shared_ptr<VideoOutputFormat> output_format) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        std::string message = "Video file does not exist: ";
        message.append(path.string());
        return common::fail(std::move(message));
    }
    std::unique_ptr<MetalVideoDecoder> decoder(new MetalVideoDecoder());
    decoder->state_mutex_ = std::make_shared<std::mutex>();
    decoder->state_ = std::make_shared<DecoderState>();
    decoder->running_ = std::make_shared<std::atomic<bool>>(true);
    decoder->threads_ = &threads;
    decoder->thread_end_ = threads.new_end();
    auto channel = std::make_shared<CommandChannel>();
    auto lifetime = std::make_shared<int>(0);
    decoder->thread_lifetime_ = lifetime;

    ThreadArgs args(*decoder->thread_end_);
    args.loop.path = path;
    args.loop.state_mutex = decoder->state_mutex_;
    args.loop.state = decoder->state_;
    args.loop.commands = channel;
    args.loop.running = decoder->running_;
    args.loop.codec_hint = std::move(codec_hint);
    args.loop.prores_alpha_hint = prores_alpha_hint;
    args.loop.audio_source_key = std::move(audio_source_key);
    args.loop.pipeline = pipeline ? std::move(pipeline) : platform::audio::detached_audio_pipeline(switches.audio.internal_monitor);
    args.loop.switches = switches;
    // A decoder made outside a factory records into a format of its own.
    args.loop.output_format = output_format ? std::move(output_format) : std::make_shared<VideoOutputFormat>(switches);
    decoder->player_faults_ = std::make_shared<platform::av::PlayerFaults>();
    args.loop.player_faults = decoder->player_faults_;
    args.lifetime = std::move(lifetime);
    try {
        decoder->thread_ = common::OwnedThread("metal-video-dec",
                                               [args = std::move(args)]() mutable { decoder_thread(std::move(args)); });
    } catch (const std::system_error& failure) {
        return common::fail(std::string("Failed to spawn decoder thread: ") + failure.what());
    }
    decoder->command_tx_.emplace(std::move(channel));
    return decoder;
}

MetalVideoDecoder::~MetalVideoDecoder() {
    running_->store(false, std::memory_order_relaxed);
    // Closing the channel wakes the loop at once.
    command_tx_.reset();
    if (!thread_.joinable()) return;
    if (thread_end_->has_ended()) {
        thread_.join();
        return;
    }
    common::log_debug(
        "[MetalVideoDecoder] Decoder thread still running during drop; handing async teardown to its owner");
    threads_->adopt(std::move(thread_), *thread_end_);
}

void MetalVideoDecoder::play() { command_tx_->send(DecoderPlay{}); }
void MetalVideoDecoder::pause() { command_tx_->send(DecoderPause{}); }

void MetalVideoDecoder::seek(double seconds) {
    {
        std::lock_guard lock(*state_mutex_);
        clear_decoder_pending_keep_current(*state_);
    }
    command_tx_->send(DecoderSeek{seconds});
}

void MetalVideoDecoder::set_loop(bool enabled) { command_tx_->send(DecoderSetLoop{enabled}); }
void MetalVideoDecoder::set_speed(float speed) { command_tx_->send(DecoderSetSpeed{speed}); }
void MetalVideoDecoder::set_direction(std::int8_t direction) { command_tx_->send(DecoderSetDirection{direction}); }
void MetalVideoDecoder::set_playback_mode(compositor::PlaybackMode mode) {
    command_tx_->send(DecoderSetPlaybackMode{mode});
}

void MetalVideoDecoder::set_seek_in(std::optional<double> seconds) {
    {
        std::lock_guard lock(*state_mutex_);
        state_->seek_in = seconds;
    }
    command_tx_->send(DecoderSetSeekIn{seconds});
}

void MetalVideoDecoder::set_seek_out(std::optional<double> seconds) {
    {
        std::lock_guard lock(*state_mutex_);
        state_->seek_out = seconds;
    }
    command_tx_->send(DecoderSetSeekOut{seconds});
}

void MetalVideoDecoder::set_volume(float volume) {
    const float clamped = std::clamp(std::isnan(volume) ? 0.0f : volume, 0.0f, 1.0f);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(clamped);
    if (last_volume_bits_.exchange(bits, std::memory_order_relaxed) != bits) {
        command_tx_->send(DecoderSetVolume{clamped});
    }
}

void MetalVideoDecoder::set_mute(bool muted) {
    const std::uint8_t value = muted ? 1 : 0;
    if (last_mute_.exchange(value, std::memory_order_relaxed) != value) command_tx_->send(DecoderSetMute{muted});
}

void MetalVideoDecoder::set_display_fps_hint(double fps) {
    if (!std::isfinite(fps)) return;
    std::lock_guard lock(*state_mutex_);
    state_->display_fps_hint = std::clamp(fps, 20.0, 240.0);
}

void MetalVideoDecoder::set_video_visibility(bool visible) {
    std::lock_guard lock(*state_mutex_);
    state_->video_opacity = visible ? 1.0f : 0.0f;
}

bool MetalVideoDecoder::is_playing() const { return read_state([](const DecoderState& s) { return s.is_playing; }); }
bool MetalVideoDecoder::is_hap_source() const { return read_state([](const DecoderState& s) { return s.is_hap_source; }); }
bool MetalVideoDecoder::is_prores_source() const {
    return read_state([](const DecoderState& s) { return s.is_prores_source; });
}
bool MetalVideoDecoder::is_h26x_source() const { return read_state([](const DecoderState& s) { return s.is_h26x_source; }); }
float MetalVideoDecoder::speed() const { return read_state([](const DecoderState& s) { return s.speed; }); }
std::int8_t MetalVideoDecoder::direction() const { return read_state([](const DecoderState& s) { return s.direction; }); }
double MetalVideoDecoder::current_time() const { return read_state([](const DecoderState& s) { return s.current_time; }); }
float MetalVideoDecoder::video_opacity() const { return read_state([](const DecoderState& s) { return s.video_opacity; }); }
std::optional<double> MetalVideoDecoder::seek_in() const { return read_state([](const DecoderState& s) { return s.seek_in; }); }
std::optional<double> MetalVideoDecoder::seek_out() const {
    return read_state([](const DecoderState& s) { return s.seek_out; });
}
compositor::PlaybackMode MetalVideoDecoder::playback_mode() const {
    return read_state([](const DecoderState& s) { return s.playback_mode; });
}
bool MetalVideoDecoder::loop_enabled() const { return read_state([](const DecoderState& s) { return s.loop_enabled; }); }
double MetalVideoDecoder::display_fps_hint() const {
    return read_state([](const DecoderState& s) { return s.display_fps_hint; });
}

double MetalVideoDecoder::fps() const {
    const double value = read_state([](const DecoderState& s) { return s.fps; });
    return std::isfinite(value) && value > 0.0 ? value : fallback_fps_;
}

double MetalVideoDecoder::duration() const {
    const double value = read_state([](const DecoderState& s) { return s.duration; });
    return std::isfinite(value) && value > 0.0 ? value : fallback_duration_;
}

std::uint32_t MetalVideoDecoder::width() const {
    const std::uint32_t value = read_state([](const DecoderState& s) { return s.width; });
    return value != 0 ? value : fallback_width_;
}

std::uint32_t MetalVideoDecoder::height() const {
    const std::uint32_t value = read_state([](const DecoderState& s) { return s.height; });
    return value != 0 ? value : fallback_height_;
}

std::size_t MetalVideoDecoder::queued_frame_count() const {
    return read_state([](const DecoderState& s) { return queued_frame_backlog_count(s); });
}

std::optional<double> MetalVideoDecoder::newest_queued_frame_timestamp() const {
    return read_state([](const DecoderState& s) { return latest_queued_frame_timestamp(s); });
}

DecoderMetricsSnapshot MetalVideoDecoder::metrics_snapshot() const {
    return read_state([](const DecoderState& s) {
        DecoderMetricsSnapshot snapshot = snapshot_of(s.metrics);
        snapshot.open_error = s.open_error;
        return snapshot;
    });
}

ProResPrefetchCounts MetalVideoDecoder::prores_prefetch_counts() const {
    return read_state([](const DecoderState& s) { return s.prores_prefetch; });
}

std::optional<std::string> MetalVideoDecoder::open_error() const {
    return read_state([](const DecoderState& s) { return s.open_error; });
}

std::optional<VideoFrame> MetalVideoDecoder::get_current_frame() {
    const MonotonicInstant now = std::chrono::steady_clock::now();
    std::lock_guard lock(*state_mutex_);
    return take_current_frame(*state_, now, fallback_fps_);
}

}  // namespace metal_engine::video
