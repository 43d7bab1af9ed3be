#pragma once
// What the screen assembly offers the engine state: per-screen composition
// profiles, the preview stream codec of each screen, and the raw preview
// frame carried by the preview broadcast.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/screens.hpp"

namespace engine {

// Frame rate clamped to 24..120 (NaN becomes the default 60), width to
// 640..16384, height to 360..16384.
settings::CompositionSettings normalize_composition_profile(settings::CompositionSettings profile);

enum class EncoderCodec { h264, hevc };

// H.264 for every screen, "main" and "__atlas" included.
EncoderCodec preview_stream_codec_for_screen(std::string_view screen_id);
// Frames from one key frame to the next at most: one second at the preview
// streams' highest rate. A new viewer, a stream reset and a viewer that lost
// its place ask for a key frame and get one on the next encoded frame, so the
// interval only bounds how long a browser whose own decoder dropped a frame
// waits for a picture it can decode again.
std::uint32_t preview_keyframe_interval_for_screen(std::string_view screen_id);
// Width clamped to 160..1920, height to 90..1080, each made even and at
// least 2.
std::pair<std::uint32_t, std::uint32_t> normalize_preview_stream_size(std::uint32_t width, std::uint32_t height);
// The size of the main screen's preview streams: 360, 540, 720 or 1080 lines
// by the composition height, at most 1280 wide, even. The encoders encode at
// it and "/ws/h264" announces it, so both come from here.
std::pair<std::uint32_t, std::uint32_t> preview_stream_size_for_composition(std::uint32_t width, std::uint32_t height);
// "hvc1.1.6.L123.B0" for HEVC, "avc1.640028" otherwise.
std::string default_webcodecs_codec_for_encoder_codec(EncoderCodec codec);

// The notice that a raw preview frame has been written. The engine leaves
// the text empty: its frames travel in the shared preview files, which
// shared_memory marks.
struct PreviewFrame {
    std::string data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool shared_memory = false;
};

// Media ids referenced by shader inputs, so they stay loaded while used.
struct ShaderInputMediaRefs {
    std::set<std::string> media_ids;
};

}  // namespace engine
