#pragma once
// The closed set of commands a clip handle sends to its decoder thread.
// Alternatives are defined at namespace scope so the variant stays
// default-constructible under g++ 12.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "compositor/playback_mode.hpp"

namespace metal_engine::video {

struct DecoderPlay {};
struct DecoderPause {};
struct DecoderSeek { double seconds = 0.0; };
struct DecoderSetLoop { bool enabled = true; };
struct DecoderSetSpeed { float speed = 1.0f; };
struct DecoderSetDirection { std::int8_t direction = 1; };
struct DecoderSetPlaybackMode { compositor::PlaybackMode mode; };
struct DecoderSetSeekIn { std::optional<double> seconds; };
struct DecoderSetSeekOut { std::optional<double> seconds; };
struct DecoderSetVolume { float volume = 1.0f; };
struct DecoderSetMute { bool muted = false; };

using DecoderCommand = std::variant<DecoderPlay, DecoderPause, DecoderSeek, DecoderSetLoop, DecoderSetSpeed,
                                    DecoderSetDirection, DecoderSetPlaybackMode, DecoderSetSeekIn, DecoderSetSeekOut,
                                    DecoderSetVolume, DecoderSetMute>;

}  // namespace metal_engine::video
