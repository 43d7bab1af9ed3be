#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/logging.hpp"
#include "metal_engine/video/video_switches.hpp"
#include "screen_assembly/async_blit_limits.hpp"

// The start-up's switches from the environment, one part per consumer: the
// frame loop's (StartupSwitches), the web server's (WebSwitches), logging's
// (common::LoggingSwitches), the home folder of the storage and presets, and
// the renderer's (config/render_mode_profile.hpp). Every value is read once,
// trimmed, parsed and clamped; an unset or unparsable value takes the
// default, so no environment value can stop the engine.
namespace engine {

// The frame loop's part.
struct StartupSwitches {
    std::uint32_t video_info_update_interval_ticks = 2;
    bool main_screen_source_snapshots_on_demand = true;
    float grid_pvw_scale = 1.0F;
    bool atlas_encoder_prefer_software = false;
    // Off unless asked for: a diagnosis aid that costs a key frame's bits on
    // every atlas frame.
    bool h264_atlas_force_keyframe_every_frame = false;
    bool h264_atlas_stall_recovery = false;
    std::uint32_t atlas_software_max_width = 1280;
    std::uint32_t atlas_software_max_height = 720;
    bool displaylink_master_timing = true;
    // How long an unused grid media instance stays loaded before it is
    // unloaded; 0 unloads it on its first unused tick.
    std::uint32_t grid_idle_unload_grace_ms = 8000;
    // ORVANE_FFMPEG_PATH, OV_FFMPEG_PATH, FFMPEG_PATH (and the same for
    // ffprobe), in that order: each value set, valid UTF-8 and not blank,
    // trimmed. The frame loop tries them before its own candidates.
    std::vector<std::string> ffmpeg_path_overrides;
    std::vector<std::string> ffprobe_path_overrides;
    // The clip decoders' OV_VIDEO_* switches, for the decoder factory.
    metal_engine::video::VideoSwitches video;
    // OV_ASYNC_BLIT_MAX_INFLIGHT and its _SNAPSHOT, _ATLAS and _STREAM
    // forms as set; the copy lanes parse them when they are made.
    screen_assembly::AsyncBlitLimitSettings async_blit_limits;

    bool operator==(const StartupSwitches&) const = default;
};

// OV_GRID_IDLE_UNLOAD_GRACE_MS as set: trimmed, 0-120000 ms; 8000 when
// unset or not a whole number.
std::uint32_t grid_idle_unload_grace_ms_from(std::optional<std::string_view> value);

// Reads the variables in the order the start-up uses them.
StartupSwitches read_startup_switches();

// The web server's part.
struct WebSwitches {
    // OV_WEB_HOST (trimmed; "0.0.0.0" when unset, not valid UTF-8 or blank)
    // and OV_WEB_PORT (trimmed, 0-65535; 3000 when unset or unparsable), as
    // "host:port". The host is not checked here: one that cannot be bound
    // makes the web server report it.
    std::string bind_address = "0.0.0.0:3000";
    // OV_WEB_ALLOWED_ORIGINS, comma-separated, blanks trimmed, empty items dropped.
    std::vector<std::string> allowed_origins;
    // OV_WEB_ALLOWED_HOSTS in the same form, as written: the web server reads
    // them as host names and reports the ones that are none.
    std::vector<std::string> allowed_hosts;

    bool operator==(const WebSwitches&) const = default;
};

WebSwitches read_web_switches();

// OV_LOG, OV_ENGINE_LOG_FILE and HOME as set.
common::LoggingSwitches read_logging_switches();

// HOME as set: the media storage and the presets lie under it.
std::optional<std::string> read_home_folder();

// Decimal digits with at most one leading '+', and nothing else, within
// 0-65535. Whitespace is the caller's business.
std::optional<std::uint16_t> parse_port_number(std::string_view text);

// Value parsers, exposed so their edge cases can be checked directly. Each
// trims Unicode white space first and refuses anything else that is not the
// number itself.
std::optional<std::uint32_t> parse_env_u32(std::string_view text);
// Also refuses NaN and infinities: a clamp passes NaN through and the frame
// loop would then scale by it.
std::optional<float> parse_env_f32(std::string_view text);

// Off only for "0", "false" or "off" in any case, on for every other value.
bool env_switch_is_not_off(std::string_view text);

std::uint32_t env_u32_clamped(const char* name, std::uint32_t fallback, std::uint32_t min, std::uint32_t max);
// Lowers an odd result by one: encoders need even frame sizes.
std::uint32_t env_even_u32_clamped(const char* name, std::uint32_t fallback, std::uint32_t min, std::uint32_t max);
float env_f32_clamped(const char* name, float fallback, float min, float max);
// "1", "true", "yes", "on" turn it on; any other value, empty included, off.
bool env_on_set(const char* name, bool fallback);
bool env_default_on(const char* name);

}  // namespace engine
