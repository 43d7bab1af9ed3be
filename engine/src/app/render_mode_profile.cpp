#include "app/render_mode_profile.hpp"

#include <array>
#include <cstdlib>
#include <span>
#include <string>

#include "common/logging.hpp"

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

}  // namespace

void set_env_default_if_unset(const char* name, std::string_view value) {
    std::string message;
    if (std::getenv(name) == nullptr) {
        const std::string value_text(value);
        ::setenv(name, value_text.c_str(), 1);
        message = "[Settings] Applied startup env ";
        message += name;
        message += '=';
        message += value;
        message += " (from engine_render_mode)";
    } else {
        message = "[Settings] Preserving pre-set env ";
        message += name;
        message += " (engine_render_mode default would set '";
        message += value;
        message += "')";
    }
    common::log_info(message);
}

void apply_engine_render_mode_profile(settings::EngineRenderMode mode) {
    const bool hdr = mode == settings::EngineRenderMode::Hdr;
    common::log_info(hdr ? "[Settings] Engine render mode: HDR" : "[Settings] Engine render mode: SDR");
    const std::span<const EnvDefault> profile = hdr ? std::span<const EnvDefault>(hdr_profile)
                                                    : std::span<const EnvDefault>(sdr_profile);
    for (const EnvDefault& entry : profile) {
        set_env_default_if_unset(entry.name, entry.value);
    }
}

}  // namespace engine
