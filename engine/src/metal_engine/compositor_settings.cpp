#include "metal_engine/compositor_settings.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/env.hpp"
#include "common/text.hpp"

namespace metal_engine {
namespace {

std::string lower_trimmed(std::string_view text) {
    std::string out(common::trim_unicode_whitespace(text));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

const std::optional<std::string>& first_present(const std::optional<std::string>& first,
                                                const std::optional<std::string>& second) {
    return first ? first : second;
}

}  // namespace

std::string_view to_string(SdrHdrTonemapMode mode) {
    switch (mode) {
        case SdrHdrTonemapMode::Legacy: return "Legacy";
        case SdrHdrTonemapMode::Gamma: return "Gamma";
        case SdrHdrTonemapMode::Aces: return "Aces";
        case SdrHdrTonemapMode::Reinhard: return "Reinhard";
    }
    return "Aces";
}

bool parse_env_flag(const std::optional<std::string>& value, bool default_value) {
    return value ? common::env_flag_is_on(*value) : default_value;
}

SdrHdrTonemapMode parse_sdr_hdr_tonemap_mode(const std::optional<std::string>& engine_value,
                                             const std::optional<std::string>& stream_value) {
    const auto& chosen = first_present(engine_value, stream_value);
    const std::string word = lower_trimmed(chosen.value_or("aces"));
    if (word == "legacy" || word == "off" || word == "0") return SdrHdrTonemapMode::Legacy;
    if (word == "gamma" || word == "srgb" || word == "1") return SdrHdrTonemapMode::Gamma;
    if (word == "reinhard" || word == "3") return SdrHdrTonemapMode::Reinhard;
    return SdrHdrTonemapMode::Aces;
}

float parse_sdr_hdr_tonemap_exposure(const std::optional<std::string>& engine_value,
                                     const std::optional<std::string>& stream_value) {
    const auto& chosen = first_present(engine_value, stream_value);
    if (!chosen) return 1.0f;
    const std::string text(common::trim_unicode_whitespace(*chosen));
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 1.0f;
    return std::clamp(value, 0.01f, 16.0f);
}

std::size_t parse_clamped_count(const std::optional<std::string>& value, std::size_t low, std::size_t high,
                                std::size_t default_value) {
    if (!value) return default_value;
    const std::string text(common::trim_unicode_whitespace(*value));
    unsigned long long parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return default_value;
    return static_cast<std::size_t>(std::clamp<unsigned long long>(parsed, low, high));
}

platform::gpu::PixelFormat compositor_pixel_format(const CompositorSwitches& switches) {
    return switches.hdr_video_render_enabled ? platform::gpu::PixelFormat::rgba16f : platform::gpu::PixelFormat::bgra8;
}

std::string compositor_shader_defines(platform::gpu::PixelFormat pixel_format, const CompositorSwitches& switches) {
    char exposure[32];
    std::snprintf(exposure, sizeof exposure, "%.6f", static_cast<double>(switches.sdr_hdr_tonemap_exposure));
    std::string defines = "#define OUTPUT_HDR ";
    defines.append(pixel_format == platform::gpu::PixelFormat::rgba16f ? "1" : "0");
    defines.append("\n#define EXPAND_VIDEO_RANGE ");
    defines.append(switches.hdr_video_range_expand_enabled ? "1" : "0");
    defines.append("\n#define SDR_ENGINE_HDR_TONEMAP_ENABLED ");
    defines.append(switches.sdr_hdr_tonemap_enabled ? "1" : "0");
    defines.append("\n#define SDR_ENGINE_HDR_TONEMAP_MODE ");
    defines.append(std::to_string(static_cast<int>(switches.sdr_hdr_tonemap_mode)));
    defines.append("\n#define SDR_ENGINE_HDR_TONEMAP_EXPOSURE ");
    defines.append(exposure);
    defines.append("\n");
    return defines;
}

}  // namespace metal_engine
