#pragma once
// The requests the frame loop applies to the renderer and its media, and the
// per-item information it publishes back. Each starts with the fields that
// name its target; the parts that produce and apply them add the rest.
#include <cstdint>
#include <optional>
#include <string>

#include "switcher/presentation.hpp"

namespace engine {

struct VideoRequest {
    enum class Kind { load, play, pause, seek, unload };
    Kind kind = Kind::load;
    std::string video_id;
    std::string path;               // load
    double position_seconds = 0.0;  // seek
};

struct ImageRequest {
    enum class Kind { load, unload };
    Kind kind = Kind::load;
    std::string image_id;
    std::string path;  // load
};

struct TextGeneratorRequest {
    std::string layer_id;
    std::string text;
};

struct CaptureRequest {
    enum class Kind { start, stop };
    Kind kind = Kind::start;
    std::string capture_id;
    std::string device_id;
};

struct SwitcherRequest {
    enum class Kind { take, cut, swap };
    Kind kind = Kind::take;
    std::string screen_id;
    std::optional<switcher::TransitionType> transition;
    std::optional<float> duration_seconds;
};

struct ShaderRequest {
    enum class Kind { load, unload, set_input };
    Kind kind = Kind::load;
    std::string shader_id;
};

struct TouchRequest {
    enum class Kind { load, unload, set_input };
    Kind kind = Kind::load;
    std::string component_id;
};

struct CachedVideoInfo {
    double duration_seconds = 0.0;
    double position_seconds = 0.0;
    bool playing = false;
};

struct CachedCaptureInfo {
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    bool running = false;
};

struct CachedDesktopCaptureInfo {
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    bool running = false;
};

struct CachedAirPlayInfo {
    bool connected = false;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
};

struct CachedShaderInfo {
    bool loaded = false;
    std::string error;
};

struct CachedTouchInfo {
    bool loaded = false;
    std::string error;
};

struct CachedPdfInfo {
    std::uint32_t page_count = 0;
};

struct PdfAutoAdvanceRuntimeState {
    std::uint32_t page_index = 0;
    std::uint64_t next_advance_unix_ms = 0;
};

}  // namespace engine
