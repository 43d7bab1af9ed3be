#include "airplay/audioqueue_output.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

#include "common/logging.hpp"
#include "common/text.hpp"

namespace airplay {

struct SharedOutputState {
    std::mutex mutex;
    std::deque<float> pending;
    std::vector<float> last_frame;
    std::uint64_t delivered_samples = 0;
    std::size_t queued_since_start = 0;
    std::size_t samples_per_buffer = 0;
    std::uint32_t channels = 0;
    std::size_t fade_in_remaining = 0;
    std::size_t startup_samples = 0;
    std::size_t max_pending_samples = 0;
    std::size_t trim_target_samples = 0;
    bool started = false;
    bool underrun = false;
    bool fade_in_pending = true;
};

namespace {

constexpr std::size_t kFadeFrames = 64;

std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

void drop_front(std::deque<float>& ring, std::size_t count) {
    count = std::min(count, ring.size());
    ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

std::size_t align_down_to_channels(std::size_t count, std::uint32_t channels) {
    return channels <= 1 ? count : count - count % channels;
}

common::Result<std::unique_ptr<AudioQueueOutput>> AudioQueueOutput::create_with_tuning(
    std::uint32_t sample_rate, std::uint32_t channels, AudioQueueLatencyTuning tuning, bool publish_to_pipeline,
    std::optional<std::string> source_id, bool drop_oldest_on_overflow,
    std::shared_ptr<platform::audio::AudioPipelinePort> pipeline, bool use_null_sink, const AudioQueueSwitches& switches) {
    if (sample_rate == 0 || channels == 0) {
        return common::fail("AudioQueueNewOutput failed: sample rate and channel count must not be 0");
    }
    std::unique_ptr<AudioQueueOutput> output(new AudioQueueOutput());
    if (source_id) {
        std::string normalised = common::ascii_lowercase(common::trim_unicode_whitespace(*source_id));
        if (!normalised.empty()) output->source_id_ = std::move(normalised);
    }
    output->sample_rate_ = sample_rate;
    output->channels_ = channels;
    output->profile_ = tuning.profile;
    output->publish_to_pipeline_ = publish_to_pipeline;
    output->drop_oldest_on_overflow_ = drop_oldest_on_overflow;
    output->source_direct_output_ = switches.source_direct_output;
    output->pipeline_ = pipeline ? std::move(pipeline) : platform::audio::detached_audio_pipeline(switches.internal_monitor);

    auto state = std::make_shared<SharedOutputState>();
    const std::size_t frames_per_buffer = std::max<std::size_t>(std::size_t{sample_rate} * tuning.buffer_ms / 1000, 64);
    state->channels = channels;
    state->samples_per_buffer = frames_per_buffer * channels;
    state->startup_samples = std::size_t{sample_rate} * channels * tuning.startup_ms / 1000;
    state->max_pending_samples = std::size_t{sample_rate} * channels * tuning.max_pending_ms / 1000;
    const std::size_t sum = saturating_add(state->startup_samples, saturating_add(4 * state->samples_per_buffer, 0));
    const std::size_t ceiling = sum == 0 ? std::max<std::size_t>(state->samples_per_buffer, 1) : sum;
    state->trim_target_samples = std::min(ceiling, std::max<std::size_t>(state->max_pending_samples, 1));
    state->last_frame.assign(channels, 0.0f);
    output->state_ = state;

    platform::audio::OutputStreamConfig config;
    config.sample_rate = sample_rate;
    config.channels = channels;
    config.frames_per_buffer = static_cast<std::uint32_t>(frames_per_buffer);
    config.name = "audioqueue-output";
    // The stream holds the player only while it runs: stop() waits for the
    // output thread, so the callback never outlives the state it fills.
    AudioQueueOutput* self = output.get();
    auto render = [self](float* out, std::uint32_t frames) { self->render_into(out, frames); };
    if (use_null_sink) {
        output->stream_ = platform::audio::open_null_output_stream(config, render);
    } else {
        auto stream = platform::audio::open_output_stream(config, render);
        if (!stream) {
            return common::fail("AudioQueueNewOutput failed: " + stream.error());
        }
        output->stream_ = std::move(*stream);
    }
    std::string line = "[AudioQueueOutput] Created ";
    line.append(std::to_string(sample_rate)).append("Hz ").append(std::to_string(channels)).append("ch, ");
    line.append(std::to_string(tuning.num_buffers)).append(" buffers x ").append(std::to_string(frames_per_buffer));
    line.append(" frames (startup=").append(std::to_string(tuning.startup_ms)).append("ms, max_pending=");
    line.append(std::to_string(tuning.max_pending_ms)).append("ms, profile=").append(tuning.profile).append(")");
    common::log_info(line);
    return output;
}

common::Result<std::unique_ptr<AudioQueueOutput>> AudioQueueOutput::new_for_manual_video(
    std::uint32_t sample_rate, std::uint32_t channels, const AudioQueueSwitches& switches,
    const std::optional<AudioQueueLatencyOverrides>& overrides) {
    AudioQueueLatencyTuning tuning = audio_latency_tuning(switches, overrides);
    tuning.profile = "manual-video";
    tuning.num_buffers = std::clamp<std::size_t>(tuning.num_buffers, 4, 8);
    tuning.buffer_ms = std::clamp<std::uint32_t>(tuning.buffer_ms, 16, 50);
    tuning.startup_ms = 40;
    tuning.max_pending_ms = std::clamp<std::uint32_t>(tuning.max_pending_ms, 420, 1500);
    return create_with_tuning(sample_rate, channels, tuning, false, std::nullopt, true, nullptr, false, switches);
}

common::Result<std::unique_ptr<AudioQueueOutput>> AudioQueueOutput::new_for_internal_monitor_live(std::uint32_t sample_rate,
                                                                                                  std::uint32_t channels) {
    AudioQueueLatencyTuning tuning{"internal-monitor-live", 4, 8, 24, 96};
    return create_with_tuning(sample_rate, channels, tuning, false, std::nullopt, true, nullptr);
}

common::Result<std::unique_ptr<AudioQueueOutput>> AudioQueueOutput::new_for_internal_monitor_video(
    std::uint32_t sample_rate, std::uint32_t channels, const AudioQueueSwitches& switches,
    const std::optional<AudioQueueLatencyOverrides>& overrides) {
    AudioQueueLatencyTuning tuning = audio_latency_tuning(switches, overrides);
    tuning.profile = "internal-monitor-video";
    tuning.num_buffers = std::clamp<std::size_t>(tuning.num_buffers, 2, 3);
    tuning.buffer_ms = std::clamp<std::uint32_t>(tuning.buffer_ms, 4, 6);
    tuning.startup_ms = std::clamp<std::uint32_t>(tuning.startup_ms, 12, 20);
    tuning.max_pending_ms = std::clamp<std::uint32_t>(tuning.max_pending_ms, 50, 96);
    return create_with_tuning(sample_rate, channels, tuning, false, std::nullopt, true, nullptr, false, switches);
}

common::Result<std::unique_ptr<AudioQueueOutput>> AudioQueueOutput::new_with_pipeline_source(
    std::uint32_t sample_rate, std::uint32_t channels, std::optional<std::string> source_id,
    std::shared_ptr<platform::audio::AudioPipelinePort> pipeline, const AudioQueueSwitches& switches,
    const std::optional<AudioQueueLatencyOverrides>& overrides) {
    return create_with_tuning(sample_rate, channels, audio_latency_tuning(switches, overrides), true, std::move(source_id),
                              false, std::move(pipeline), false, switches);
}

AudioQueueOutput::~AudioQueueOutput() {
    if (stream_) stream_->stop();
    common::log_debug("[AudioQueueOutput] Disposed");
}

std::size_t AudioQueueOutput::queue_samples(std::span<const float> samples) {
    if (samples.empty()) return 0;
    const float gain = volume();
    if (gain <= 0.0001f) return 0;
    if (publish_to_pipeline_ && pipeline_->pipeline_audio_monitor_active() && !source_direct_output_) {
        publish_samples_to_pipeline(samples, gain);
        return samples.size();
    }
    const char* start_reason = nullptr;
    std::size_t accepted = 0;
    std::span<const float> accepted_span;
    {
        SharedOutputState& state = *state_;
        std::lock_guard lock(state.mutex);
        const std::uint32_t c = std::max<std::uint32_t>(state.channels, 1);
        const std::size_t n = align_down_to_channels(samples.size(), c);
        if (n == 0) return 0;
        if (!drop_oldest_on_overflow_) {
            const std::size_t room = align_down_to_channels(
                state.max_pending_samples > state.pending.size() ? state.max_pending_samples - state.pending.size() : 0, c);
            if (room == 0) return 0;
            accepted = std::min(n, room);
            accepted_span = samples.first(accepted);
        } else {
            const std::size_t cap = align_down_to_channels(std::max<std::size_t>(state.max_pending_samples, c), c);
            if (cap == 0) return 0;
            if (n < cap) {
                const std::size_t held = align_down_to_channels(state.pending.size(), c);
                const std::size_t room = align_down_to_channels(cap > held ? cap - held : 0, c);
                if (room < n) drop_front(state.pending, n - room);
                accepted = n;
                accepted_span = samples.first(n);
            } else {
                state.pending.clear();
                accepted = cap;
                accepted_span = samples.subspan(n - cap, cap);
            }
        }
        state.pending.insert(state.pending.end(), accepted_span.begin(), accepted_span.end());
        state.queued_since_start = saturating_add(state.queued_since_start, accepted);
        if (drop_oldest_on_overflow_) {
            const std::size_t limit = align_down_to_channels(
                std::max({state.trim_target_samples, state.samples_per_buffer, std::size_t{c}}), c);
            if (state.pending.size() > limit) drop_front(state.pending, align_down_to_channels(state.pending.size() - limit, c));
        }
        if (state.pending.size() % c != 0) {
            drop_front(state.pending, state.pending.size() % c);
            state.fade_in_pending = true;
        }
        if (!state.started && state.queued_since_start >= state.startup_samples) {
            const std::size_t buffered_ms = state.queued_since_start * 1000 / (std::size_t{sample_rate_} * channels_);
            common::log_debug("[AudioQueueOutput] Buffered " + std::to_string(buffered_ms) + "ms of audio, starting playback");
            state.started = true;
            start_reason = "started";
        } else if (state.started && state.pending.size() >= state.startup_samples && state.delivered_samples == 0 &&
                   !stream_->is_running()) {
            common::log_warn("[AudioQueueOutput] AudioQueue may have starved, attempting restart");
            state.queued_since_start = state.pending.size();
            state.delivered_samples = 0;
            start_reason = "restarted";
        }
    }
    if (accepted > 0 && publish_to_pipeline_) publish_samples_to_pipeline(accepted_span, gain);
    if (start_reason != nullptr) start_stream(start_reason);
    return accepted;
}

void AudioQueueOutput::start_stream(const char* reason) {
    auto started = stream_->start();
    if (!started && !stream_->is_null_sink()) {
        // A device that refuses to start must not stop the clock: the null
        // sink takes over and consumes the samples in real time.
        common::log_warn("[AudioQueueOutput] ✗ AudioQueueStart failed: " + started.error());
        platform::audio::OutputStreamConfig config;
        config.sample_rate = sample_rate_;
        config.channels = channels_;
        config.frames_per_buffer = static_cast<std::uint32_t>(state_->samples_per_buffer / std::max<std::uint32_t>(channels_, 1));
        AudioQueueOutput* self = this;
        stream_ = platform::audio::open_null_output_stream(config, [self](float* out, std::uint32_t frames) {
            self->render_into(out, frames);
        });
        started = stream_->start();
    }
    if (!started) {
        std::unique_lock lock(state_->mutex, std::try_to_lock);
        if (lock.owns_lock()) state_->started = false;
        common::log_warn("[AudioQueueOutput] ✗ AudioQueueStart failed: " + started.error());
        return;
    }
    common::log_debug(std::string("[AudioQueueOutput] AudioQueue ") + reason + " (PCM playback)");
}

void AudioQueueOutput::render_into(float* out, std::uint32_t frames) {
    if (out == nullptr) return;
    // The device applies no volume of its own here, so the player does.
    const float level = volume();
    SharedOutputState& state = *state_;
    std::lock_guard lock(state.mutex);
    const std::uint32_t c = std::max<std::uint32_t>(state.channels, 1);
    std::uint64_t real_samples = 0;
    for (std::uint32_t f = 0; f < frames; ++f) {
        float* frame = out + static_cast<std::size_t>(f) * c;
        if (state.pending.size() < c) {
            state.underrun = true;
            state.fade_in_remaining = 0;
            const float gain = f < kFadeFrames ? 1.0f - static_cast<float>(f) / kFadeFrames : 0.0f;
            for (std::uint32_t ch = 0; ch < c; ++ch) {
                frame[ch] = state.last_frame[ch] * gain * level;
                if (gain <= 0.0f) state.last_frame[ch] = 0.0f;
            }
            continue;
        }
        if ((state.underrun || state.fade_in_pending) && state.fade_in_remaining == 0) {
            state.fade_in_remaining = kFadeFrames;
            state.underrun = false;
            state.fade_in_pending = false;
        }
        float gain = 1.0f;
        if (state.fade_in_remaining > 0) {
            gain = std::clamp(static_cast<float>(kFadeFrames - state.fade_in_remaining + 1) / kFadeFrames, 0.0f, 1.0f);
            --state.fade_in_remaining;
        }
        for (std::uint32_t ch = 0; ch < c; ++ch) {
            const float sample = state.pending.front() * gain;
            state.pending.pop_front();
            frame[ch] = sample * level;
            state.last_frame[ch] = sample;
        }
        real_samples += c;
    }
    state.delivered_samples = state.delivered_samples > std::numeric_limits<std::uint64_t>::max() - real_samples
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : state.delivered_samples + real_samples;
}

bool AudioQueueOutput::prime_and_start_silence() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started) return false;
        state_->started = true;
        state_->queued_since_start = state_->startup_samples;
        state_->delivered_samples = 1;
        state_->fade_in_pending = true;
    }
    auto started = stream_->start();
    if (!started) {
        std::unique_lock lock(state_->mutex, std::try_to_lock);
        if (lock.owns_lock()) state_->started = false;
        common::log_warn("[AudioQueueOutput] Failed to prime/start AudioQueue with silence: " + started.error());
        return false;
    }
    common::log_debug("[AudioQueueOutput] Primed and started with 1 silence buffers");
    return true;
}

void AudioQueueOutput::stop() {
    std::size_t cleared = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->started) return;
        state_->started = false;
        cleared = state_->pending.size();
        state_->pending.clear();
        state_->queued_since_start = 0;
        state_->delivered_samples = 0;
        state_->fade_in_pending = true;
        state_->fade_in_remaining = 0;
        std::fill(state_->last_frame.begin(), state_->last_frame.end(), 0.0f);
    }
    stream_->stop();
    common::log_debug("[AudioQueueOutput] AudioQueue paused (cleared " + std::to_string(cleared) +
                      " samples, ready for resume)");
}

void AudioQueueOutput::clear_pending_samples() {
    std::lock_guard lock(state_->mutex);
    const std::size_t cleared = state_->pending.size();
    state_->pending.clear();
    common::log_debug("[AudioQueueOutput] Cleared " + std::to_string(cleared) +
                      " pending samples (AudioQueue continues with silence)");
    state_->fade_in_pending = true;
    state_->fade_in_remaining = 0;
    std::fill(state_->last_frame.begin(), state_->last_frame.end(), 0.0f);
}

common::Result<void> AudioQueueOutput::set_output_device_uid(std::optional<std::string> uid) {
    if (!uid) return {};
    const std::string trimmed{common::trim_unicode_whitespace(*uid)};
    if (trimmed.empty()) return {};
    auto selected = stream_->select_device(trimmed);
    if (!selected) {
        return common::fail("AudioQueueSetProperty(kAudioQueueProperty_CurrentDevice) failed: " + selected.error());
    }
    return {};
}

void AudioQueueOutput::set_volume(float volume) {
    std::lock_guard lock(volume_mutex_);
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

float AudioQueueOutput::volume() const {
    std::lock_guard lock(volume_mutex_);
    return volume_;
}

float AudioQueueOutput::estimated_output_latency_ms() const {
    if (sample_rate_ == 0 || channels_ == 0) return 0.0f;
    std::lock_guard lock(state_->mutex);
    std::size_t pending = state_->pending.size();
    if (state_->started) pending = saturating_add(pending, state_->samples_per_buffer);
    return static_cast<float>(static_cast<double>(pending) * 1000.0 / (double{1.0} * sample_rate_ * channels_));
}

void AudioQueueOutput::publish_samples_to_pipeline(std::span<const float> samples, float gain) {
    if (source_id_) {
        pipeline_->publish_audio_samples_for_source(gain, sample_rate_, channels_, samples, *source_id_);
    } else {
        pipeline_->publish_audio_samples(gain, sample_rate_, channels_, samples);
    }
}

bool AudioQueueOutput::is_started() const {
    std::lock_guard lock(state_->mutex);
    return state_->started;
}

std::size_t AudioQueueOutput::pending_sample_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->pending.size();
}

std::uint64_t AudioQueueOutput::delivered_sample_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->delivered_samples;
}

}  // namespace airplay
