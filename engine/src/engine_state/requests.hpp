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
    enum class Kind {
        load,
        play,
        pause,
        seek,
        unload,
        stop,
        set_loop,
        set_speed,
        set_volume,
        set_mute,
        set_direction,
        set_playback_mode,
        set_seek_in,
        set_seek_out,
    };
    Kind kind = Kind::load;
    std::string video_id;
    std::string path;               // load
    double position_seconds = 0.0;  // seek
    bool enabled = false;           // set_loop
    double speed = 1.0;             // set_speed
    float volume = 1.0f;            // set_volume, 0..1
    bool mute = false;              // set_mute
    std::int8_t direction = 1;      // set_direction: below 0 plays backward
    std::string mode;               // set_playback_mode: "loop", "bounce", "hold" or "clear"
    std::optional<double> seek_point_seconds;  // set_seek_in, set_seek_out; none clears the point
    bool operator==(const VideoRequest&) const = default;
};

struct ImageRequest {
    enum class Kind { load, unload };
    Kind kind = Kind::load;
    std::string image_id;
    std::string path;  // load
    bool operator==(const ImageRequest&) const = default;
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
    enum class Kind { take, cut, swap, copy_pgm_to_pvw, clear_pvw };
    Kind kind = Kind::take;
    std::string screen_id;
    // take, cut: exchange the buses when the take completes, else copy pvw to pgm.
    bool swap = false;
    // take: none leaves the transition and its length to the frame loop.
    std::optional<switcher::TransitionType> transition;
    std::optional<std::uint64_t> duration_ms;
    bool operator==(const SwitcherRequest&) const = default;
};

struct ShaderRequest {
    enum class Kind { load, unload, set_input };
    Kind kind = Kind::load;
    std::string shader_id;
    std::string path;  // load: the library file
    bool operator==(const ShaderRequest&) const = default;
};

struct TouchRequest {
    enum class Kind { load, unload, set_input };
    Kind kind = Kind::load;
    std::string component_id;
    std::string path;  // load: the library file
    bool operator==(const TouchRequest&) const = default;
};

struct CachedVideoInfo {
    double duration_seconds = 0.0;
    double position_seconds = 0.0;
    bool playing = false;
    std::string playback_mode = "loop";
    double fps = 0.0;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::int8_t play_direction = 1;
    std::optional<double> seek_in;   // seconds
    std::optional<double> seek_out;  // seconds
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
