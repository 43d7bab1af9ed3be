#include "engine_state/previews.hpp"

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

std::string default_webcodecs_codec_for_encoder_codec(EncoderCodec codec) {
    return codec == EncoderCodec::hevc ? "hvc1.1.6.L123.B0" : "avc1.640028";
}

}  // namespace engine
