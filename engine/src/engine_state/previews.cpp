#include "engine_state/previews.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

settings::CompositionSettings normalize_composition_profile(settings::CompositionSettings profile) {
    profile.target_fps = settings::normalize_global_composition_fps(profile.target_fps);
    const auto [width, height] = settings::normalize_composition_dimensions(profile.width, profile.height);
    profile.width = width;
    profile.height = height;
    return profile;
}

// Browsers on Linux without a GPU decode H.264 in WebCodecs but not HEVC,
// so every preview stream is H.264; HEVC stays for recordings and streams.
EncoderCodec preview_stream_codec_for_screen(std::string_view /*screen_id*/) {
    return EncoderCodec::h264;
}

std::uint32_t preview_keyframe_interval_for_screen(std::string_view /*screen_id*/) { return 30; }

namespace {

std::uint32_t make_even(std::uint32_t value) { return value - (value % 2); }

// Sizes are computed in 32-bit floats and rounded half away from zero.
std::uint32_t rounded(float value) {
    const float r = std::round(value);
    return r <= 0.0F ? 0U : static_cast<std::uint32_t>(r);
}

std::pair<std::uint32_t, std::uint32_t> even_at_least_two(std::uint32_t width, std::uint32_t height) {
    return {std::max(make_even(width), 2U), std::max(make_even(height), 2U)};
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> normalize_preview_stream_size(std::uint32_t width, std::uint32_t height) {
    return even_at_least_two(std::clamp(width, 160U, 1920U), std::clamp(height, 90U, 1080U));
}

std::pair<std::uint32_t, std::uint32_t> preview_stream_size_for_composition(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return {640, 360};
    }
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    std::uint32_t target_height = height >= 4000 ? 1080 : height >= 2000 ? 720 : height >= 1000 ? 540 : 360;
    std::uint32_t target_width = rounded(static_cast<float>(target_height) * aspect);
    if (target_width > 1280) {
        target_width = 1280;
        target_height = std::max(rounded(1280.0F / aspect), 2U);
    }
    return even_at_least_two(target_width, target_height);
}

std::string default_webcodecs_codec_for_encoder_codec(EncoderCodec codec) {
    return codec == EncoderCodec::hevc ? "hvc1.1.6.L123.B0" : "avc1.640028";
}

}  // namespace engine
