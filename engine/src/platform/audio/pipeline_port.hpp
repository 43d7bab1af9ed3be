#pragma once
// The audio pipeline as the players and decoders see it: where decoded PCM
// is published and the few questions they ask of the mixer. The engine hands
// its mixer in through this port; until it does, the players publish nowhere.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
    virtual bool pipeline_audio_monitor_active() const = 0;
};

// The OV_AUDIO_INTERNAL_MONITOR switch: on unless, trimmed and lower-cased,
// it is "0", "false" or "no".
bool internal_monitor_switch(const std::optional<std::string>& value);

// Publishes nowhere and answers no to every question but the monitor's,
// which is `monitor_active`.
std::shared_ptr<AudioPipelinePort> detached_audio_pipeline(bool monitor_active);

}  // namespace platform::audio
