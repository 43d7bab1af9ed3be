#include "metal_engine/video/codec_classification.hpp"

#include <array>
#include <cstdio>

#include "common/env.hpp"
#include "common/text.hpp"
#include "platform/av/media_probe.hpp"

namespace metal_engine::video {

namespace {

using platform::av::fourcc;

std::string normalised(std::string_view hint) {
    return common::ascii_lowercase(common::trim_unicode_whitespace(hint));
}

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& words) {
    for (std::string_view word : words) {
        if (value == word) return true;
    }
    return false;
}

}  // namespace

bool hint_is_h26x_codec(std::string_view hint) {
    static constexpr std::array<std::string_view, 9> words = {"h264", "h265", "hevc", "av1", "av01",
                                                              "avc1", "avc3", "hev1", "hvc1"};
    return one_of(normalised(hint), words);
}

bool hint_is_prores_codec(std::string_view hint) {
    static constexpr std::array<std::string_view, 9> words = {"prores", "apco", "apcs", "apcn", "apch",
                                                              "ap4h",   "ap4x", "aprn", "aprh"};
    const std::string value = normalised(hint);
    return one_of(value, words) || value.starts_with("prores");
}

bool hint_is_prores_alpha_codec(std::string_view hint) {
    static constexpr std::array<std::string_view, 6> words = {"ap4h",        "ap4x",         "prores4444",
                                                              "prores_4444", "prores4444xq", "prores_4444xq"};
    return one_of(normalised(hint), words);
}

bool is_h26x_codec_subtype(std::uint32_t code) {
    return code == fourcc('a', 'v', '0', '1') || code == fourcc('a', 'v', 'c', '1') || code == fourcc('a', 'v', 'c', '3') ||
           code == fourcc('h', 'e', 'v', '1') || code == fourcc('h', 'v', 'c', '1');
}

bool is_prores_codec_subtype(std::uint32_t code) {
    return is_prores_alpha_codec_subtype(code) || code == fourcc('a', 'p', 'c', 'h') || code == fourcc('a', 'p', 'c', 'n') ||
           code == fourcc('a', 'p', 'c', 'o') || code == fourcc('a', 'p', 'c', 's') || code == fourcc('a', 'p', 'r', 'h') ||
           code == fourcc('a', 'p', 'r', 'n');
}

bool is_prores_alpha_codec_subtype(std::uint32_t code) {
    return code == fourcc('a', 'p', '4', 'h') || code == fourcc('a', 'p', '4', 'x');
}

std::string fourcc_string(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((code >> shift) & 0xFFu);
        if (byte < 0x21 || byte > 0x7E) {
            char hex[11];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

bool parse_env_flag_value(std::string_view value) { return common::env_flag_is_on(value); }

std::optional<bool> env_flag_override(const std::optional<std::string>& value) {
    if (!value || !common::is_valid_utf8(*value)) {
        return std::nullopt;
    }
    return parse_env_flag_value(*value);
}

bool env_flag_enabled(const std::optional<std::string>& value, bool default_value) {
    return env_flag_override(value).value_or(default_value);
}

}  // namespace metal_engine::video
