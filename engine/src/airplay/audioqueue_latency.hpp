#pragma once
// How every low-latency PCM player is sized when it is created: overrides
// from the saved audio settings, then the OV_AUDIO_* variables, then a named
// profile ("ultra", "low", "safe").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace airplay {

struct AudioQueueLatencyTuning {
    std::string profile;
    std::size_t num_buffers = 3;
    std::uint32_t buffer_ms = 10;
    std::uint32_t startup_ms = 60;
    std::uint32_t max_pending_ms = 120;
    bool operator==(const AudioQueueLatencyTuning&) const = default;
};

struct AudioQueueLatencyOverrides {
    std::optional<std::string> profile;
    std::optional<std::size_t> num_buffers;
    std::optional<std::uint32_t> buffer_ms;
    std::optional<std::uint32_t> startup_ms;
    std::optional<std::uint32_t> max_pending_ms;
};

// The tuning with the given overrides (none when no saved settings apply),
// which the caller passes in from the settings it holds.
AudioQueueLatencyTuning audio_latency_tuning(const std::optional<AudioQueueLatencyOverrides>& overrides);
// The saved settings' latency fields as overrides; the profile trimmed and
// lower-cased, absent when blank.
AudioQueueLatencyOverrides overrides_from_settings(std::optional<std::string> latency_profile,
                                                   std::optional<std::size_t> num_buffers,
                                                   std::optional<std::uint32_t> buffer_ms,
                                                   std::optional<std::uint32_t> startup_ms,
                                                   std::optional<std::uint32_t> max_pending_ms);
// OV_AUDIO_SOURCE_DIRECT_OUTPUT: "1", "true" or "yes" (trimmed, any case); read on every call.
bool source_direct_output_enabled();

std::optional<std::uint32_t> parse_env_opt_u32(const char* name);
std::optional<std::size_t> parse_env_opt_usize(const char* name);
std::uint32_t parse_env_u32(const char* name, std::uint32_t default_value, std::uint32_t lowest, std::uint32_t highest);
std::size_t parse_env_usize(const char* name, std::size_t default_value, std::size_t lowest, std::size_t highest);

}  // namespace airplay
