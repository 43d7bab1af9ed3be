#include "config/render_mode_profile.hpp"

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "common/env.hpp"
#include "common/logging.hpp"
#include "metal_engine/image_decode_workers.hpp"
#include "metal_engine/prepass.hpp"
#include "metal_engine/text_raster_worker.hpp"
#include "metal_engine/window/fullscreen_prefs.hpp"

namespace engine {
namespace {

struct EnvDefault {
    const char* name;
    const char* value;
};

constexpr std::array<EnvDefault, 3> sdr_profile{{
    {"OV_ENABLE_HDR_VIDEO_RENDER", "0"},
    {"OV_SDR_ENGINE_HDR_TONEMAP_MODE", "aces"},
    {"OV_SDR_ENGINE_HDR_TONEMAP_EXPOSURE", "0.05"},
}};

constexpr std::array<EnvDefault, 2> hdr_profile{{
    {"OV_ENABLE_HDR_VIDEO_RENDER", "1"},
    {"OV_HDR_STREAM_TONEMAP_EXPOSURE", "0.85"},
}};

// The environment as the renderer sees it: its own values, and the render
// mode's defaults where a variable is unset.
class ProfiledEnvironment {
public:
    explicit ProfiledEnvironment(std::span<const EnvDefault> profile) {
        for (const EnvDefault& entry : profile) {
            std::string message;
            if (!common::env_value(entry.name)) {
                defaults_.emplace(entry.name, entry.value);
                message = "[Settings] Applied startup env ";
                message += entry.name;
                message += '=';
                message += entry.value;
                message += " (from engine_render_mode)";
            } else {
                message = "[Settings] Preserving pre-set env ";
                message += entry.name;
                message += " (engine_render_mode default would set '";
                message += entry.value;
                message += "')";
            }
            common::log_info(message);
        }
    }

    std::optional<std::string> value(const char* name) const {
        if (std::optional<std::string> set = common::env_value(name)) return set;
        const auto found = defaults_.find(name);
        if (found == defaults_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, std::string, std::less<>> defaults_;
};

}  // namespace

metal_engine::CompositorSwitches read_compositor_switches(settings::EngineRenderMode mode) {
    const bool hdr = mode == settings::EngineRenderMode::Hdr;
    common::log_info(hdr ? "[Settings] Engine render mode: HDR" : "[Settings] Engine render mode: SDR");
    const ProfiledEnvironment env(hdr ? std::span<const EnvDefault>(hdr_profile)
                                      : std::span<const EnvDefault>(sdr_profile));
    metal_engine::CompositorSwitches switches;
    switches.sdr_hdr_tonemap_enabled = metal_engine::parse_env_flag(env.value("OV_SDR_ENGINE_HDR_TONEMAP"), true);
    switches.sdr_hdr_tonemap_mode = metal_engine::parse_sdr_hdr_tonemap_mode(
        env.value("OV_SDR_ENGINE_HDR_TONEMAP_MODE"), env.value("OV_HDR_STREAM_TONEMAP_MODE"));
    switches.sdr_hdr_tonemap_exposure = metal_engine::parse_sdr_hdr_tonemap_exposure(
        env.value("OV_SDR_ENGINE_HDR_TONEMAP_EXPOSURE"), env.value("OV_HDR_STREAM_TONEMAP_EXPOSURE"));
    switches.hdr_video_render_enabled = metal_engine::parse_env_flag(env.value("OV_ENABLE_HDR_VIDEO_RENDER"), false);
    switches.hdr_video_range_expand_enabled =
        metal_engine::parse_env_flag(env.value("OV_HDR_VIDEO_RANGE_EXPAND"), true);
    switches.compositor_max_inflight =
        metal_engine::parse_clamped_count(env.value("OV_COMPOSITOR_MAX_INFLIGHT"), 1, 16, 3);
    switches.metal_engine_max_inflight =
        metal_engine::parse_clamped_count(env.value("OV_METAL_ENGINE_MAX_INFLIGHT"), 1, 24, 6);
    return switches;
}

metal_engine::RendererSwitches read_renderer_switches(settings::EngineRenderMode mode) {
    metal_engine::RendererSwitches switches;
    switches.compositor = read_compositor_switches(mode);
    const std::optional<std::string> fps_hint = common::env_value("OV_VIDEO_DISPLAY_FPS_HINT");
    switches.video_display_fps_hint = metal_engine::parse_display_fps_hint(fps_hint ? fps_hint->c_str() : nullptr);
    const std::optional<std::string> raster_async = common::env_value("OV_TEXT_RASTER_ASYNC");
    switches.text_raster_async = metal_engine::parse_text_raster_async(raster_async ? raster_async->c_str() : nullptr);
    const std::optional<std::string> image_workers = common::env_value("OV_IMAGE_DECODE_WORKERS");
    switches.image_decode_workers = metal_engine::image_decode_worker_count(
        image_workers ? std::optional<std::string_view>(*image_workers) : std::nullopt,
        std::thread::hardware_concurrency());
    switches.window_preferences_file =
        metal_engine::window::preferences_path(common::env_value("XDG_CONFIG_HOME"), common::env_value("HOME"));
    return switches;
}

}  // namespace engine
