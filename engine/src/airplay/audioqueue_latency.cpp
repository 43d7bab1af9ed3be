#include "airplay/audioqueue_latency.hpp"

#include <algorithm>
#include <charconv>

#include "common/env.hpp"
#include "common/text.hpp"

namespace airplay {

namespace {

template <class Unsigned>
std::optional<Unsigned> parse_unsigned(const char* name) {
    auto value = common::env_value(name);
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

std::optional<std::uint32_t> parse_env_opt_u32(const char* name) { return parse_unsigned<std::uint32_t>(name); }
std::optional<std::size_t> parse_env_opt_usize(const char* name) { return parse_unsigned<std::size_t>(name); }

std::uint32_t parse_env_u32(const char* name, std::uint32_t default_value, std::uint32_t lowest, std::uint32_t highest) {
    auto value = parse_env_opt_u32(name);
    return value ? std::clamp(*value, lowest, highest) : default_value;
}

std::size_t parse_env_usize(const char* name, std::size_t default_value, std::size_t lowest, std::size_t highest) {
    auto value = parse_env_opt_usize(name);
    return value ? std::clamp(*value, lowest, highest) : default_value;
}

AudioQueueLatencyTuning audio_latency_tuning(const std::optional<AudioQueueLatencyOverrides>& overrides) {
    std::string name = "low";
    if (auto from_env = common::env_value("OV_AUDIO_LATENCY_PROFILE"); from_env && common::is_valid_utf8(*from_env)) {
        name = common::ascii_lowercase(*from_env);
    }
    if (overrides && overrides->profile) name = *overrides->profile;

    AudioQueueLatencyTuning tuning;
    if (name == "ultra") {
        tuning = {"ultra", 2, 6, 30, 70};
    } else if (name == "safe") {
        tuning = {"safe", 4, 20, 120, 300};
    } else {
        tuning = {"low", 3, 10, 60, 120};
    }
    if (auto value = parse_env_opt_usize("OV_AUDIO_NUM_BUFFERS")) tuning.num_buffers = std::clamp<std::size_t>(*value, 2, 8);
    if (auto value = parse_env_opt_u32("OV_AUDIO_BUFFER_MS")) tuning.buffer_ms = std::clamp<std::uint32_t>(*value, 4, 50);
    if (auto value = parse_env_opt_u32("OV_AUDIO_STARTUP_MS")) tuning.startup_ms = std::clamp<std::uint32_t>(*value, 20, 400);
    if (auto value = parse_env_opt_u32("OV_AUDIO_MAX_PENDING_MS")) {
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

bool source_direct_output_enabled() {
    auto value = common::env_value("OV_AUDIO_SOURCE_DIRECT_OUTPUT");
    if (!value || !common::is_valid_utf8(*value)) return false;
    const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*value));
    return word == "1" || word == "true" || word == "yes";
}

}  // namespace airplay
