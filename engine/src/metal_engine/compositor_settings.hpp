#pragma once
// Colour, HDR and in-flight settings of the compositor. The start-up reads
// them once and hands them to the renderer; the parse functions take a
// variable's value (absent when unset) so that the rules can be checked
// without touching the process environment.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gpu/gpu.hpp"

namespace metal_engine {

enum class SdrHdrTonemapMode : std::uint8_t { Legacy = 0, Gamma = 1, Aces = 2, Reinhard = 3 };

std::string_view to_string(SdrHdrTonemapMode mode);

// On for "1", "true", "yes" or "on" (trimmed, any case); absent gives the default.
bool parse_env_flag(const std::optional<std::string>& value, bool default_value);

// The first present of the two variables decides; an unknown word is Aces.
SdrHdrTonemapMode parse_sdr_hdr_tonemap_mode(const std::optional<std::string>& engine_value,
                                             const std::optional<std::string>& stream_value);
// Trimmed decimal clamped to 0.01..16; unset or unparsable gives 1.0.
float parse_sdr_hdr_tonemap_exposure(const std::optional<std::string>& engine_value,
                                     const std::optional<std::string>& stream_value);
// Trimmed unsigned integer clamped to low..high; unset, negative or unparsable gives the default.
std::size_t parse_clamped_count(const std::optional<std::string>& value, std::size_t low, std::size_t high,
                                std::size_t default_value);

// The values with every variable unset.
struct CompositorSwitches {
    bool sdr_hdr_tonemap_enabled = true;                                  // OV_SDR_ENGINE_HDR_TONEMAP
    SdrHdrTonemapMode sdr_hdr_tonemap_mode = SdrHdrTonemapMode::Aces;
    float sdr_hdr_tonemap_exposure = 1.0f;
    bool hdr_video_render_enabled = false;                                // OV_ENABLE_HDR_VIDEO_RENDER
    bool hdr_video_range_expand_enabled = true;                           // OV_HDR_VIDEO_RANGE_EXPAND
    std::size_t compositor_max_inflight = 3;    // OV_COMPOSITOR_MAX_INFLIGHT, 1..16
    std::size_t metal_engine_max_inflight = 6;  // OV_METAL_ENGINE_MAX_INFLIGHT, 1..24

    bool operator==(const CompositorSwitches&) const = default;
};

platform::gpu::PixelFormat compositor_pixel_format(const CompositorSwitches& switches);

// The compositor's shader switches for a composition of this pixel format,
// one #define per line.
std::string compositor_shader_defines(platform::gpu::PixelFormat pixel_format, const CompositorSwitches& switches);

}  // namespace metal_engine
