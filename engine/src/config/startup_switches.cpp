#include "config/startup_switches.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <system_error>

#include "common/env.hpp"
#include "common/text.hpp"

namespace engine {
namespace {

// Number parsers accept one leading '+', as people write "+5" for a
// positive value, but no other sign or space inside the number.
std::string_view number_text(std::string_view text) {
    std::string_view trimmed = common::trim_unicode_whitespace(text);
    if (trimmed.starts_with('+')) {
        trimmed.remove_prefix(1);
        if (trimmed.starts_with('+') || trimmed.starts_with('-')) {
            return {};
        }
    }
    return trimmed;
}

constexpr std::string_view default_web_host = "0.0.0.0";
constexpr std::uint16_t default_web_port = 3000;

std::string web_host_from_environment() {
    const auto value = common::env_value("OV_WEB_HOST");
    if (!value || !common::is_valid_utf8(*value)) {
        return std::string(default_web_host);
    }
    const std::string_view trimmed = common::trim_unicode_whitespace(*value);
    if (trimmed.empty()) {
        return std::string(default_web_host);
    }
    return std::string(trimmed);
}

std::uint16_t web_port_from_environment() {
    const auto value = common::env_value("OV_WEB_PORT");
    if (!value || !common::is_valid_utf8(*value)) {
        return default_web_port;
    }
    return parse_port_number(common::trim_unicode_whitespace(*value)).value_or(default_web_port);
}

std::vector<std::string> comma_list_from_env(const char* name) {
    std::vector<std::string> items;
    const std::optional<std::string> value = common::env_value(name);
    if (!value) {
        return items;
    }
    std::string_view rest = *value;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = common::trim_unicode_whitespace(rest.substr(0, comma));
        if (!item.empty()) {
            items.emplace_back(item);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return items;
}

std::vector<std::string> tool_path_overrides(std::initializer_list<const char*> variables) {
    std::vector<std::string> paths;
    for (const char* variable : variables) {
        const std::optional<std::string> value = common::env_value(variable);
        if (!value || !common::is_valid_utf8(*value)) {
            continue;
        }
        const std::string_view trimmed = common::trim_unicode_whitespace(*value);
        if (!trimmed.empty()) {
            paths.emplace_back(trimmed);
        }
    }
    return paths;
}

// The one number without a '+' sign: the frame loop, which reads this value,
// has always refused one.
std::uint32_t video_info_interval_ticks_from(const std::optional<std::string>& value) {
    constexpr std::uint32_t kDefault = 2;
    if (!value) {
        return kDefault;
    }
    const std::string_view text = common::trim_unicode_whitespace(*value);
    std::uint32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return kDefault;
    }
    return std::clamp<std::uint32_t>(parsed, 1, 16);
}

}  // namespace

std::optional<std::uint32_t> parse_env_u32(std::string_view text) {
    const std::string_view digits = number_text(text);
    if (digits.empty() || digits.front() == '-') {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> parse_env_f32(std::string_view text) {
    const std::string_view number = number_text(text);
    if (number.empty()) {
        return std::nullopt;
    }
    float value = 0.0F;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool env_switch_is_not_off(std::string_view text) {
    static constexpr std::array<std::string_view, 3> off_words{"0", "false", "off"};
    const std::string_view trimmed = common::trim_unicode_whitespace(text);
    return std::none_of(off_words.begin(), off_words.end(),
                        [trimmed](std::string_view word) { return common::ascii_equals_ignore_case(trimmed, word); });
}

std::uint32_t env_u32_clamped(const char* name, std::uint32_t fallback, std::uint32_t min, std::uint32_t max) {
    std::optional<std::uint32_t> parsed;
    if (std::optional<std::string> value = common::env_value(name)) {
        parsed = parse_env_u32(*value);
    }
    return std::clamp(parsed.value_or(fallback), min, max);
}

std::uint32_t env_even_u32_clamped(const char* name, std::uint32_t fallback, std::uint32_t min, std::uint32_t max) {
    const std::uint32_t value = env_u32_clamped(name, fallback, min, max);
    return value - (value % 2U);
}

float env_f32_clamped(const char* name, float fallback, float min, float max) {
    std::optional<float> parsed;
    if (std::optional<std::string> value = common::env_value(name)) {
        parsed = parse_env_f32(*value);
    }
    return std::clamp(parsed.value_or(fallback), min, max);
}

bool env_on_set(const char* name, bool fallback) {
    const std::optional<std::string> value = common::env_value(name);
    return value ? common::env_flag_is_on(*value) : fallback;
}

bool env_default_on(const char* name) {
    const std::optional<std::string> value = common::env_value(name);
    return value ? env_switch_is_not_off(*value) : true;
}

std::uint32_t grid_idle_unload_grace_ms_from(std::optional<std::string_view> value) {
    constexpr std::uint32_t kDefaultMs = 8000;
    constexpr std::uint64_t kMaxMs = 120000;
    if (!value) {
        return kDefaultMs;
    }
    // A whole number too large for 32 bits is still a number: it clamps.
    const std::string text(common::trim_unicode_whitespace(*value));
    if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return kDefaultMs;
    }
    const std::uint64_t parsed = std::stoull(text);
    return static_cast<std::uint32_t>(std::min(parsed, kMaxMs));
}

StartupSwitches read_startup_switches() {
    StartupSwitches switches;
    switches.video_info_update_interval_ticks =
        video_info_interval_ticks_from(common::env_value("OV_VIDEO_INFO_UPDATE_INTERVAL_TICKS"));
    switches.main_screen_source_snapshots_on_demand = env_default_on("OV_MAIN_SCREEN_SOURCE_SNAPSHOTS_ON_DEMAND");
    switches.grid_pvw_scale = env_f32_clamped("OV_GRID_PVW_SCALE", 1.0F, 0.1F, 1.0F);
    switches.atlas_encoder_prefer_software = env_on_set("OV_ATLAS_ENCODER_PREFER_SOFTWARE", false);
    switches.h264_atlas_force_keyframe_every_frame = env_on_set("OV_H264_ATLAS_FORCE_KEYFRAME_EVERY_FRAME", false);
    switches.h264_atlas_stall_recovery = env_on_set("OV_H264_ATLAS_STALL_RECOVERY", false);
    switches.atlas_software_max_width = env_even_u32_clamped("OV_ATLAS_SOFTWARE_MAX_WIDTH", 1280, 160, 3840);
    switches.atlas_software_max_height = env_even_u32_clamped("OV_ATLAS_SOFTWARE_MAX_HEIGHT", 720, 90, 2160);
    switches.displaylink_master_timing = env_on_set("ORVANE_DISPLAYLINK_MASTER_TIMING", true);
    switches.grid_idle_unload_grace_ms = grid_idle_unload_grace_ms_from(common::env_value("OV_GRID_IDLE_UNLOAD_GRACE_MS"));
    switches.ffmpeg_path_overrides = tool_path_overrides({"ORVANE_FFMPEG_PATH", "OV_FFMPEG_PATH", "FFMPEG_PATH"});
    switches.ffprobe_path_overrides = tool_path_overrides({"ORVANE_FFPROBE_PATH", "OV_FFPROBE_PATH", "FFPROBE_PATH"});
    switches.video = metal_engine::video::video_switches_from(common::env_value);
    switches.async_blit_limits = {common::env_value("OV_ASYNC_BLIT_MAX_INFLIGHT"),
                                  common::env_value("OV_ASYNC_BLIT_MAX_INFLIGHT_SNAPSHOT"),
                                  common::env_value("OV_ASYNC_BLIT_MAX_INFLIGHT_ATLAS"),
                                  common::env_value("OV_ASYNC_BLIT_MAX_INFLIGHT_STREAM")};
    return switches;
}

std::optional<std::uint16_t> parse_port_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(value);
}

WebSwitches read_web_switches() {
    WebSwitches switches;
    switches.bind_address = web_host_from_environment();
    switches.bind_address += ':';
    switches.bind_address += std::to_string(web_port_from_environment());
    switches.allowed_origins = comma_list_from_env("OV_WEB_ALLOWED_ORIGINS");
    switches.allowed_hosts = comma_list_from_env("OV_WEB_ALLOWED_HOSTS");
    return switches;
}

common::LoggingSwitches read_logging_switches() {
    return {common::env_value("OV_LOG"), common::env_value("OV_ENGINE_LOG_FILE"), common::env_value("HOME")};
}

std::optional<std::string> read_home_folder() { return common::env_value("HOME"); }

}  // namespace engine
