#pragma once
// Low-latency player of interleaved 32-bit float PCM with a bounded delay.
// Producers push samples whenever they have them; the output starts once a
// start-up amount has arrived, fills gaps with a short fade to silence
// instead of stopping, and bounds the delay by refusing new samples or by
// dropping the oldest. Plays through the sound device, or through the null
// sink when the machine has none, so its clock keeps running either way.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "airplay/audioqueue_latency.hpp"
#include "common/result.hpp"
#include "platform/audio/output_stream.hpp"
#include "platform/audio/pipeline_port.hpp"

namespace airplay {

struct SharedOutputState;

class AudioQueueOutput {
public:
    static common::Result<std::unique_ptr<AudioQueueOutput>> create_with_tuning(
        std::uint32_t sample_rate, std::uint32_t channels, AudioQueueLatencyTuning tuning, bool publish_to_pipeline,
        std::optional<std::string> source_id, bool drop_oldest_on_overflow,
        std::shared_ptr<platform::audio::AudioPipelinePort> pipeline, bool use_null_sink = false,
        const AudioQueueSwitches& switches = {});

    // The players sized by the latency tuning take its switches and the overrides it applies.
    static common::Result<std::unique_ptr<AudioQueueOutput>> new_for_manual_video(
        std::uint32_t sample_rate, std::uint32_t channels, const AudioQueueSwitches& switches,
        const std::optional<AudioQueueLatencyOverrides>& overrides);
    static common::Result<std::unique_ptr<AudioQueueOutput>> new_for_internal_monitor_live(std::uint32_t sample_rate,
                                                                                           std::uint32_t channels);
    static common::Result<std::unique_ptr<AudioQueueOutput>> new_for_internal_monitor_video(
        std::uint32_t sample_rate, std::uint32_t channels, const AudioQueueSwitches& switches,
        const std::optional<AudioQueueLatencyOverrides>& overrides);
    static common::Result<std::unique_ptr<AudioQueueOutput>> new_with_pipeline_source(
        std::uint32_t sample_rate, std::uint32_t channels, std::optional<std::string> source_id,
        std::shared_ptr<platform::audio::AudioPipelinePort> pipeline, const AudioQueueSwitches& switches,
        const std::optional<AudioQueueLatencyOverrides>& overrides);

    ~AudioQueueOutput();
    AudioQueueOutput(const AudioQueueOutput&) = delete;
    AudioQueueOutput& operator=(const AudioQueueOutput&) = delete;

    // How many samples were taken (0 when nothing was).
    std::size_t queue_samples(std::span<const float> samples);
    bool prime_and_start_silence();
    void stop();
    void clear_pending_samples();
    common::Result<void> set_output_device_uid(std::optional<std::string> uid);
    void set_volume(float volume);
    float volume() const;
    float estimated_output_latency_ms() const;
    void publish_samples_to_pipeline(std::span<const float> samples, float gain);
    bool is_started() const;
    std::size_t pending_sample_count() const;
    std::uint64_t delivered_sample_count() const;
    // What the output thread does for one buffer; exposed so the fades can be checked exactly.
    void render_into(float* out, std::uint32_t frames);

    std::uint32_t sample_rate() const { return sample_rate_; }
    std::uint32_t channels() const { return channels_; }
    const std::string& profile() const { return profile_; }

private:
    AudioQueueOutput() = default;
    void start_stream(const char* reason);

    std::optional<std::string> source_id_;
    std::shared_ptr<SharedOutputState> state_;
    mutable std::mutex volume_mutex_;
    float volume_ = 1.0f;
    std::unique_ptr<platform::audio::OutputStream> stream_;
    std::shared_ptr<platform::audio::AudioPipelinePort> pipeline_;
    std::uint32_t sample_rate_ = 0;
    std::uint32_t channels_ = 0;
    std::string profile_;
    bool publish_to_pipeline_ = false;
    bool drop_oldest_on_overflow_ = true;
    bool source_direct_output_ = false;
};

std::size_t align_down_to_channels(std::size_t count, std::uint32_t channels);

}  // namespace airplay
