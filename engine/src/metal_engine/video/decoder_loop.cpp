#include "metal_engine/video/decoder_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "metal_engine/video/audio_policy.hpp"
#include "metal_engine/video/codec_classification.hpp"
#include "metal_engine/video/decoder_commands.hpp"
#include "metal_engine/video/frame_queue.hpp"
#include "metal_engine/video/guarded_call.hpp"

namespace metal_engine::video {

namespace {

using Clock = std::chrono::steady_clock;

// The player of the reader-driven loop: a clock (media time = anchor +
// elapsed × clock rate) over a pull reader that is restarted at every seek.
// The loop runs the clock whenever it plays forward, whether the commands
// asked the player to run or to stay paused for manual stepping: here both
// paths step the same reader.
class ReaderPlayer final : public PlayerPort {
public:
    ReaderPlayer(std::filesystem::path path, double duration) : path_(std::move(path)), duration_(duration) {
        reader_ = FallbackAssetVideoReader::create(path_, true, 0.0, duration_);
    }

    void set_muted(bool muted) override { muted_ = muted; }
    void set_volume(float volume) override { volume_ = volume; }
    void set_rate(float rate) override { rate_ = rate; }
    void pause() override { rate_ = 0.0f; }
    float rate() const override { return rate_; }

    void run_clock(Clock::time_point now, float clock_rate) {
        if (clock_rate != clock_rate_) re_anchor(now, clock_rate);
    }

    void seek_exact(double seconds) override {
        anchor_media_ = seconds;
        anchor_host_ = Clock::now();
        next_frame_.reset();
        exhausted_ = false;
        if (reader_) {
            reader_->restart_from(seconds, duration_);
        } else {
            reader_ = FallbackAssetVideoReader::create(path_, true, seconds, duration_);
        }
    }

    std::optional<VideoFrame> copy_frame_at(double seconds) override {
        seek_exact(seconds);
        return pull();
    }

    double media_time(Clock::time_point now) const {
        return anchor_media_ + std::chrono::duration<double>(now - anchor_host_).count() * clock_rate_;
    }

    // The next picture, kept until it is due.
    const VideoFrame* peek() {
        if (!next_frame_ && !exhausted_) {
            next_frame_ = pull();
            exhausted_ = !next_frame_;
        }
        return next_frame_ ? &*next_frame_ : nullptr;
    }
    std::optional<VideoFrame> take() {
        std::optional<VideoFrame> frame = std::move(next_frame_);
        next_frame_.reset();
        return frame;
    }
    bool exhausted() const { return exhausted_; }
    bool has_reader() const { return reader_ != nullptr; }

    // When the picture at `media` seconds is due on the host clock.
    Clock::time_point host_time_of(double media) const {
        if (!(clock_rate_ > 0.0f)) return Clock::time_point::max();
        return anchor_host_ + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>((media - anchor_media_) / clock_rate_));
    }

private:
    std::optional<VideoFrame> pull() {
        if (!reader_) return std::nullopt;
        return reader_->pull_next_frame(anchor_media_);
    }

    void re_anchor(Clock::time_point now, float clock_rate) {
        anchor_media_ = media_time(now);
        anchor_host_ = now;
        clock_rate_ = clock_rate;
    }

    std::filesystem::path path_;
    double duration_;
    std::unique_ptr<FallbackAssetVideoReader> reader_;
    std::optional<VideoFrame> next_frame_;
    bool exhausted_ = false;
    double anchor_media_ = 0.0;
    Clock::time_point anchor_host_ = Clock::now();
    float rate_ = 0.0f;
    float clock_rate_ = 0.0f;
    bool muted_ = false;
    float volume_ = 1.0f;
};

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

}  // namespace

void decoder_loop(DecoderLoopArgs args) {
    std::mutex& state_mutex = *args.state_mutex;
    DecoderState& state = *args.state;
    platform::audio::AudioPipelinePort& pipeline = *args.pipeline;
    const bool has_video = args.probe && args.probe->has_video;
    const bool has_audio = args.probe && args.probe->has_audio;
    const CodecFlags flags =
        classify(args.codec_hint, args.prores_alpha_hint, args.probe ? args.probe->codec_fourcc : 0);

    PrefetchWorkers prefetch_workers;
    DecoderLoopState loop;
    loop.duration = args.duration;
    loop.fps = args.fps;
    loop.is_prores = flags.prores;
    loop.is_h26x = flags.h26x;
    loop.has_video_track = has_video;
    loop.has_audio_track = has_audio;
    loop.prores_pull_reader_active = flags.prores && has_video;
    loop.prefetch_workers = &prefetch_workers;
    {
        std::lock_guard lock(state_mutex);
        state.is_prores_source = flags.prores;
        state.is_h26x_source = flags.h26x;
        loop.loop_enabled = state.loop_enabled;
    }

    ReaderPlayer player(args.path, args.duration);
    const std::optional<std::string_view> source_key =
        args.audio_source_key ? std::optional<std::string_view>(*args.audio_source_key) : std::nullopt;
    if (has_audio) {
        loop.fallback_audio_reader = FallbackAssetAudioReader::create(args.path, 0.0, args.duration);
        if (should_use_local_video_audio_sink(pipeline, source_key)) {
            auto sink = LocalManualAudioOutput::new_for_manual_video(loop.muted, loop.volume);
            if (sink) {
                loop.local_audio_output = std::move(*sink);
            } else {
                common::log_warn("[MetalVideoDecoder] Local audio sink unavailable: " + sink.error());
            }
        }
    }
    DecoderCommandContext context{state_mutex, state, player, pipeline};

    const auto dispatch = [&](DecoderCommand command) {
        objc_try_call("DecoderCommand dispatch",
                      [&] { handle_decoder_command(std::move(command), loop, context); });
    };

    double last_enqueued_pts = -std::numeric_limits<double>::infinity();
    while (args.running->load(std::memory_order_relaxed)) {
        DecoderCommand command;
        bool disconnected = false;
        for (int drained = 0; drained < 64; ++drained) {
            const ReceiveStatus status = args.commands->try_receive(command);
            if (status == ReceiveStatus::command) {
                dispatch(std::move(command));
                continue;
            }
            disconnected = status == ReceiveStatus::disconnected;
            break;
        }
        if (disconnected) {
            args.running->store(false, std::memory_order_relaxed);
            break;
        }

        const Clock::time_point now = Clock::now();
        std::int8_t direction = 1;
        std::optional<double> seek_in;
        std::optional<double> seek_out;
        std::string mode;
        {
            std::lock_guard lock(state_mutex);
            direction = state.direction;
            seek_in = state.seek_in;
            seek_out = state.seek_out;
            mode = state.playback_mode;
        }
        Clock::time_point wake = now + std::chrono::milliseconds(loop.playing ? 10 : 100);
        const bool forward_playing = loop.playing && direction >= 0;
        player.run_clock(now, forward_playing ? loop.speed : 0.0f);
        if (forward_playing) {
            const double media_now = player.media_time(now);
            const double range_start = std::max(seek_in.value_or(0.0), 0.0);
            const double range_end = seek_out.value_or(loop.duration > 0.0 ? loop.duration : std::numeric_limits<double>::infinity());
            while (const VideoFrame* next = player.peek()) {
                if (next->timestamp() > media_now) {
                    wake = std::min(wake, player.host_time_of(next->timestamp()));
                    break;
                }
                if (next->timestamp() >= range_end) {
                    break;
                }
                std::optional<VideoFrame> frame = player.take();
                const double position = frame->timestamp();
                last_enqueued_pts = position;
                std::lock_guard lock(state_mutex);
                enqueue_accepted_frame(state, std::move(*frame), position, loop.fps, Clock::now());
            }
            // The last picture stays up for one frame interval before the end takes effect.
            const bool pictures_done = !has_video || player.exhausted() ||
                                       (player.peek() != nullptr && player.peek()->timestamp() >= range_end);
            const double clip_end = loop.duration > 0.0 ? std::min(range_end, loop.duration) : range_end;
            const bool at_end = media_now >= clip_end ||
                                (pictures_done && has_video && media_now >= last_enqueued_pts + 1.0 / std::max(loop.fps, 1.0));
            if (at_end) {
                last_enqueued_pts = -std::numeric_limits<double>::infinity();
                if (mode == "loop" || mode == "bounce") {
                    player.seek_exact(range_start);
                    if (loop.fallback_audio_reader) loop.fallback_audio_reader->restart_from(range_start, loop.duration);
                    if (loop.local_audio_output) loop.local_audio_output->clear_pending_samples();
                    std::lock_guard lock(state_mutex);
                    note_loop_wrap_metrics(state, Clock::now(), false, false, range_start, range_start);
                    state.current_time = range_start;
                    state.last_reposition_at = Clock::now();
                } else {
                    loop.playing = false;
                    player.pause();
                    player.run_clock(Clock::now(), 0.0f);
                    std::lock_guard lock(state_mutex);
                    state.is_playing = false;
                    if (mode == "clear") clear_decoder_frames(state, true);
                }
            } else {
                if (loop.fallback_audio_reader) {
                    // Stay a little ahead of the picture so the sink never starves.
                    const double audio_target = std::max(media_now + 0.1, 0.0);
                    const auto target = static_cast<std::uint64_t>(
                        audio_target * loop.fallback_audio_reader->sample_rate() * loop.fallback_audio_reader->channels());
                    loop.fallback_audio_reader->pump_until(target, loop.local_audio_output.get(), loop.muted, loop.volume,
                                                           false, args.audio_source_key, pipeline);
                    wake = std::min(wake, now + std::chrono::milliseconds(5));
                }
                std::lock_guard lock(state_mutex);
                state.current_time = std::clamp(media_now, 0.0, std::isfinite(range_end) ? range_end : media_now);
            }
        }

        const ReceiveStatus status = args.commands->receive_until(command, std::max(wake, now));
        if (status == ReceiveStatus::command) {
            dispatch(std::move(command));
        } else if (status == ReceiveStatus::disconnected) {
            args.running->store(false, std::memory_order_relaxed);
        }
    }
    // Stop the workers before the readers and the sink go.
    prefetch_workers.cancel_all();
}

}  // namespace metal_engine::video
