#pragma once
// How every low-latency PCM player is sized when it is created: overrides
// from the saved audio settings, then the OV_AUDIO_* switches, then a named
// profile ("ultra", "low", "safe").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/env.hpp"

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

// The players' switches, read once at start-up.
struct AudioQueueSwitches {
    std::optional<std::string> latency_profile;   // OV_AUDIO_LATENCY_PROFILE lower-cased, when valid UTF-8
    // OV_AUDIO_NUM_BUFFERS, _BUFFER_MS, _STARTUP_MS, _MAX_PENDING_MS: digits
    // with at most one leading '+', unclamped here.
    std::optional<std::size_t> num_buffers;
    std::optional<std::uint32_t> buffer_ms;
    std::optional<std::uint32_t> startup_ms;
    std::optional<std::uint32_t> max_pending_ms;
    bool source_direct_output = false;            // OV_AUDIO_SOURCE_DIRECT_OUTPUT: "1", "true" or "yes"
    bool internal_monitor = true;                 // OV_AUDIO_INTERNAL_MONITOR
    bool operator==(const AudioQueueSwitches&) const = default;
};

AudioQueueSwitches audio_queue_switches_from(const common::EnvironmentLookup& lookup);

// The tuning with the given overrides (none when no saved settings apply),
// which the caller passes in from the settings it holds.
AudioQueueLatencyTuning audio_latency_tuning(const AudioQueueSwitches& switches,
                                             const std::optional<AudioQueueLatencyOverrides>& overrides);
// The saved settings' latency fields as overrides; the profile trimmed and
// lower-cased, absent when blank.
AudioQueueLatencyOverrides overrides_from_settings(std::optional<std::string> latency_profile,
                                                   std::optional<std::size_t> num_buffers,
                                                   std::optional<std::uint32_t> buffer_ms,
                                                   std::optional<std::uint32_t> startup_ms,
                                                   std::optional<std::uint32_t> max_pending_ms);

}  // namespace airplay
