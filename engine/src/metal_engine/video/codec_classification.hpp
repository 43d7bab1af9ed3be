#pragma once
// Codec families from the caller's hint or the track's four-character code,
// and the decoder's boolean environment switches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace metal_engine::video {

bool hint_is_h26x_codec(std::string_view hint);
bool hint_is_prores_codec(std::string_view hint);
bool hint_is_prores_alpha_codec(std::string_view hint);

bool is_h26x_codec_subtype(std::uint32_t code);
bool is_prores_codec_subtype(std::uint32_t code);
bool is_prores_alpha_codec_subtype(std::uint32_t code);

// "avc1" for printable codes (0x21..0x7E each), else "0x" and eight upper-case hex digits.
std::string fourcc_string(std::uint32_t code);

bool parse_env_flag_value(std::string_view value);
// A switch's value as given: none when unset or not valid text.
std::optional<bool> env_flag_override(const std::optional<std::string>& value);
bool env_flag_enabled(const std::optional<std::string>& value, bool default_value);

// Only the non-HAP output mode exists, so every HAP-only path stays inactive.
struct HapOutputMode {
    static constexpr bool is_hap() { return false; }
};

}  // namespace metal_engine::video
