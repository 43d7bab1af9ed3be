#include "airplay/audioqueue_latency.hpp"

#include <algorithm>
#include <charconv>

#include "common/text.hpp"
#include "platform/audio/pipeline_port.hpp"

namespace airplay {

namespace {

template <class Unsigned>
std::optional<Unsigned> parse_unsigned(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string_view text = *value;
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    Unsigned parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return parsed;
}

}  // namespace

AudioQueueSwitches audio_queue_switches_from(const common::EnvironmentLookup& lookup) {
    AudioQueueSwitches switches;
    if (auto profile = lookup("OV_AUDIO_LATENCY_PROFILE"); profile && common::is_valid_utf8(*profile)) {
        switches.latency_profile = common::ascii_lowercase(*profile);
    }
    switches.num_buffers = parse_unsigned<std::size_t>(lookup("OV_AUDIO_NUM_BUFFERS"));
    switches.buffer_ms = parse_unsigned<std::uint32_t>(lookup("OV_AUDIO_BUFFER_MS"));
    switches.startup_ms = parse_unsigned<std::uint32_t>(lookup("OV_AUDIO_STARTUP_MS"));
    switches.max_pending_ms = parse_unsigned<std::uint32_t>(lookup("OV_AUDIO_MAX_PENDING_MS"));
    if (auto direct = lookup("OV_AUDIO_SOURCE_DIRECT_OUTPUT"); direct && common::is_valid_utf8(*direct)) {
        const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*direct));
        switches.source_direct_output = word == "1" || word == "true" || word == "yes";
    }
    switches.internal_monitor = platform::audio::internal_monitor_switch(lookup("OV_AUDIO_INTERNAL_MONITOR"));
    return switches;
}

AudioQueueLatencyTuning audio_latency_tuning(const AudioQueueSwitches& switches,
                                             const std::optional<AudioQueueLatencyOverrides>& overrides) {
    std::string name = switches.latency_profile.value_or("low");
    if (overrides && overrides->profile) name = *overrides->profile;

    AudioQueueLatencyTuning tuning;
    if (name == "ultra") {
        tuning = {"ultra", 2, 6, 30, 70};
    } else if (name == "safe") {
        tuning = {"safe", 4, 20, 120, 300};
    } else {
        tuning = {"low", 3, 10, 60, 120};
    }
    if (auto value = switches.num_buffers) tuning.num_buffers = std::clamp<std::size_t>(*value, 2, 8);
    if (auto value = switches.buffer_ms) tuning.buffer_ms = std::clamp<std::uint32_t>(*value, 4, 50);
    if (auto value = switches.startup_ms) tuning.startup_ms = std::clamp<std::uint32_t>(*value, 20, 400);
    if (auto value = switches.max_pending_ms) {
        tuning.max_pending_ms = std::clamp<std::uint32_t>(*value, 50, 1500);
    }
    if (overrides) {
        if (overrides->num_buffers) tuning.num_buffers = std::clamp<std::size_t>(*overrides->num_buffers, 2, 8);
        if (overrides->buffer_ms) tuning.buffer_ms = std::clamp<std::uint32_t>(*overrides->buffer_ms, 4, 50);
        if (overrides->startup_ms) tuning.startup_ms = std::clamp<std::uint32_t>(*overrides->startup_ms, 20, 400);
        if (overrides->max_pending_ms) tuning.max_pending_ms = std::clamp<std::uint32_t>(*overrides->max_pending_ms, 50, 1500);
    }
    return tuning;
}

AudioQueueLatencyOverrides overrides_from_settings(std::optional<std::string> latency_profile,
                                                   std::optional<std::size_t> num_buffers,
                                                   std::optional<std::uint32_t> buffer_ms,
                                                   std::optional<std::uint32_t> startup_ms,
                                                   std::optional<std::uint32_t> max_pending_ms) {
    AudioQueueLatencyOverrides overrides;
    if (latency_profile) {
        std::string profile = common::ascii_lowercase(common::trim_unicode_whitespace(*latency_profile));
        if (!profile.empty()) overrides.profile = std::move(profile);
    }
    overrides.num_buffers = num_buffers;
    overrides.buffer_ms = buffer_ms;
    overrides.startup_ms = startup_ms;
    overrides.max_pending_ms = max_pending_ms;
    return overrides;
}

}  // namespace airplay
