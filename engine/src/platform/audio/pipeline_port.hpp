#pragma once
// The audio pipeline as the players and decoders see it: where decoded PCM
// is published and the few questions they ask of the mixer. The engine hands
// its mixer in through this port; until it does, the players publish nowhere.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace platform::audio {

class AudioPipelinePort {
public:
    virtual ~AudioPipelinePort() = default;
    // The pipeline applies the gain; a gain of 0.0001 or less silences the samples.
    virtual void publish_audio_samples(float gain, std::uint32_t sample_rate, std::uint32_t channels,
                                       std::span<const float> samples) = 0;
    virtual void publish_audio_samples_for_source(float gain, std::uint32_t sample_rate, std::uint32_t channels,
                                                  std::span<const float> samples, std::string_view source_id) = 0;
    virtual bool has_screen_route_for_source(std::string_view source_key) const = 0;
    virtual bool is_timeline_export_audio_mode() const = 0;
    virtual bool has_record_audio_sink() const = 0;
    // True unless OV_AUDIO_INTERNAL_MONITOR, trimmed and lower-cased, is "0",
    // "false" or "no"; read on every call.
    virtual bool pipeline_audio_monitor_active() const;
};

// Publishes nowhere and answers no to every question (monitor: from the environment).
std::shared_ptr<AudioPipelinePort> detached_audio_pipeline();

}  // namespace platform::audio
