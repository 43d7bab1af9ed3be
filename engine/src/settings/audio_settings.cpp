#include "settings/audio_settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "common/text.hpp"

namespace settings {
namespace {

std::string trimmed_lower(std::string_view text) {
    return common::ascii_lowercase(common::trim_unicode_whitespace(text));
}

void clean_optional_text(std::optional<std::string>& text) {
    if (!text) return;
    std::string cleaned = trimmed_lower(*text);
    if (cleaned.empty()) text.reset();
    else text = std::move(cleaned);
}

// NaN becomes 0, the value the JSON writer would store for it anyway; left
// as NaN it would also make a cleaned record unequal to itself.
float clamp_level(float level, float highest) {
    if (std::isnan(level)) return 0.0f;
    return std::clamp(level, 0.0f, highest);
}

}  // namespace

std::string default_audio_latency_profile() { return "low"; }

void normalize_latency_profile(AudioPipelineSettings& pipeline) {
    if (common::trim_unicode_whitespace(pipeline.latency_profile).empty())
        pipeline.latency_profile = default_audio_latency_profile();
}

bool is_persistable_audio_mixer_channel_id(std::string_view channel_id) {
    static constexpr std::array<std::string_view, 4> kPrefixes{"screen:", "bus:", "input:", "loopback:"};
    const std::string id = trimmed_lower(channel_id);
    return std::ranges::any_of(kPrefixes, [&](std::string_view prefix) { return id.starts_with(prefix); });
}

void sanitize_audio_mixer_settings(AudioMixerSettings& mixer) {
    std::vector<AudioMixerChannelSettings> kept;
    std::set<std::string> seen;
    for (AudioMixerChannelSettings& channel : mixer.channels) {
        std::string id = trimmed_lower(channel.channel_id);
        if (id.empty() || !is_persistable_audio_mixer_channel_id(id) || !seen.insert(id).second) continue;
        channel.channel_id = std::move(id);
        std::string bus = trimmed_lower(channel.bus_id);
        channel.bus_id = bus.empty() ? "internal" : std::move(bus);
        clean_optional_text(channel.kind);
        clean_optional_text(channel.output_device);
        clean_optional_text(channel.output_channels);
        channel.volume = clamp_level(channel.volume, 4.0f);
        for (float* send : {&channel.send_bus1, &channel.send_bus2, &channel.send_bus3, &channel.send_bus4})
            *send = clamp_level(*send, 1.0f);
        kept.push_back(std::move(channel));
    }
    std::ranges::stable_sort(kept, {}, &AudioMixerChannelSettings::channel_id);
    mixer.channels = std::move(kept);

    // A set both drops repeats and sorts byte by byte.
    std::set<std::string> inputs;
    for (const std::string& input : mixer.persistent_inputs) {
        std::string cleaned = trimmed_lower(input);
        if (!cleaned.empty()) inputs.insert(std::move(cleaned));
    }
    mixer.persistent_inputs.assign(inputs.begin(), inputs.end());
}

}  // namespace settings
