#pragma once
// Persistent audio choices: the latency tuning of the audio queue and the
// mixer channels and inputs that survive a restart.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

std::string default_audio_latency_profile();  // "low"

// The numbers override the profile's; the audio queue clamps them, the
// record keeps whatever the JSON type allows.
struct AudioPipelineSettings {
    std::string latency_profile = default_audio_latency_profile();  // "ultralow", "low" or "safe"
    std::optional<std::uint64_t> num_buffers;
    std::optional<std::uint32_t> buffer_ms;
    std::optional<std::uint32_t> startup_ms;
    std::optional<std::uint32_t> max_pending_ms;
    bool operator==(const AudioPipelineSettings&) const = default;
};

// A profile that is blank after trimming becomes "low"; the settings load and
// the "settings.save" command apply it.
void normalize_latency_profile(AudioPipelineSettings& pipeline);

struct AudioMixerChannelSettings {
    std::string channel_id;  // e.g. "screen:main:pgm"
    std::string bus_id;
    float volume = 0.0f;  // gain, 0..4 after cleaning
    bool mute = false;
    float send_bus1 = 0.0f;  // send levels, 0..1 after cleaning
    float send_bus2 = 0.0f;
    float send_bus3 = 0.0f;
    float send_bus4 = 0.0f;
    std::optional<std::string> kind;  // "screen_pgm", "screen_pvw", "input_device", "loopback", "internal", "other"
    std::optional<std::string> output_device;
    std::optional<std::string> output_channels;  // e.g. "stereo_1_2"
    bool operator==(const AudioMixerChannelSettings&) const = default;
};

struct AudioMixerSettings {
    std::vector<AudioMixerChannelSettings> channels;  // one per id, sorted by id, after cleaning
    std::vector<std::string> persistent_inputs;       // lower case, unique, sorted, after cleaning
    bool operator==(const AudioMixerSettings&) const = default;
};

// True when the trimmed, lower-cased id begins "screen:", "bus:", "input:" or
// "loopback:"; other mixer channels are not kept across restarts.
bool is_persistable_audio_mixer_channel_id(std::string_view channel_id);

// Cleans in place (idempotent): ids and buses normalised, unkeepable and
// repeated channels dropped (the first stored wins), levels clamped, blank
// texts made absent, inputs normalised. Never fails.
void sanitize_audio_mixer_settings(AudioMixerSettings& mixer);

}  // namespace settings
