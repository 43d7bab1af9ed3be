#include "metal_engine/video/video_switches.hpp"

#include <algorithm>
#include <string_view>

#include "common/env.hpp"
#include "common/text.hpp"
#include "metal_engine/video/codec_classification.hpp"

namespace metal_engine::video {

namespace {

// "1", "true" or "yes", trimmed and lower-cased; text that is not UTF-8 is off.
bool strict_switch(const std::optional<std::string>& value) {
    if (!value || !common::is_valid_utf8(*value)) return false;
    const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*value));
    return word == "1" || word == "true" || word == "yes";
}

// On for any set value but "0", "false" and the given "off" word.
bool permissive_switch(const std::optional<std::string>& value, bool default_value, std::string_view off_word) {
    if (!value) return default_value;
    const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*value));
    return !(word == "0" || word == "false" || word == off_word);
}

std::uint64_t overflow_limit(const std::optional<std::string>& value) {
    if (!value) return 2;
    const std::string trimmed{common::trim_unicode_whitespace(*value)};
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string::npos || trimmed.size() > 18) return 2;
    return std::max<std::uint64_t>(std::stoull(trimmed), 1);
}

Rgba16TransferMode rgba16_transfer_mode_from(const common::EnvironmentLookup& lookup) {
    if (auto forced = env_flag_override(lookup("OV_HDR_VIDEO_RGBA16_FORCE_LINEAR_TRANSFER"))) {
        return *forced ? Rgba16TransferMode::ForceLinear : Rgba16TransferMode::Metadata;
    }
    if (env_flag_enabled(lookup("OV_HDR_VIDEO_RGBA16_ASSUME_LINEAR"), false)) return Rgba16TransferMode::ForceLinear;
    auto mode = lookup("OV_HDR_VIDEO_RGBA16_TRANSFER_MODE");
    if (!mode) return Rgba16TransferMode::Auto;
    const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*mode));
    if (word == "metadata" || word == "source" || word == "track") return Rgba16TransferMode::Metadata;
    if (word == "linear") return Rgba16TransferMode::ForceLinear;
    return Rgba16TransferMode::Auto;
}

}  // namespace

VideoSwitches video_switches_from(const common::EnvironmentLookup& lookup) {
    const auto on = [&](const char* name) { return strict_switch(lookup(name)); };
    const auto present = [&](const char* name) { return lookup(name).has_value(); };
    VideoSwitches switches;
    switches.dxv_force_mvp = on("OV_VIDEO_DXV_DXT5_MVP") || on("OV_VIDEO_DXV_MVP");
    switches.dxv_gpu_requested = on("OV_VIDEO_DXV_DXT1_GPU") || present("OV_VIDEO_DXV_DXT1_GPU_INFLIGHT") ||
                                 present("OV_VIDEO_DXV_DXT1_GPU_LOG_EVERY") || present("OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK");
    switches.dxv_decoder_setting =
        present("OV_VIDEO_DXV_DECODE_BACKEND") || present("OV_VIDEO_DXV_NATIVE_FALLBACK_PORTABLE");
    switches.dxv_no_cpu_fallback =
        !present("OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK") || on("OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK");
    switches.prores_overflow_ffmpeg = on("OV_VIDEO_PRORES_OVERFLOW_FFMPEG");
    switches.prores_overflow_limit = overflow_limit(lookup("OV_VIDEO_PRORES_OVERFLOW_LIMIT"));

    switches.audio_disabled = on("OV_VIDEO_DISABLE_AUDIO");
    switches.disable_manual_forward = on("OV_VIDEO_DISABLE_MANUAL_FORWARD");
    switches.simple_loop_mode = permissive_switch(lookup("OV_VIDEO_SIMPLE_LOOP_MODE"), false, "off");
    switches.allow_direct_audio_with_manual_step = on("OV_VIDEO_ALLOW_DIRECT_AUDIO_WITH_MANUAL_STEP");
    switches.allow_direct_audio_with_pipeline = on("OV_VIDEO_ALLOW_DIRECT_AUDIO_WITH_PIPELINE");
    switches.allow_direct_audio_for_managed_sources = on("OV_VIDEO_ALLOW_DIRECT_AUDIO_FOR_MANAGED_SOURCES");
    const std::optional<std::string> tap = lookup("OV_VIDEO_AUDIO_TAP");
    switches.audio_tap = !tap || common::env_flag_is_on(*tap);
    switches.eager_local_audio_output = permissive_switch(lookup("OV_VIDEO_EAGER_LOCAL_AUDIO_OUTPUT"), true, "no");
    switches.allow_local_audio_sink_with_pipeline = on("OV_VIDEO_ALLOW_LOCAL_AUDIO_SINK_WITH_PIPELINE");

    const std::optional<std::string> backend = lookup("OV_VIDEO_MANUAL_AUDIO_BACKEND");
    if (backend && common::is_valid_utf8(*backend)) {
        const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*backend));
        switches.manual_audio_backend_alias = word == "global" || word == "pipeline";
        switches.manual_audio_backend =
            switches.manual_audio_backend_alias || !(word == "renderer" || word == "samplebuffer" || word == "sample-buffer");
    }

    switches.hdr_video_render = env_flag_enabled(lookup("OV_ENABLE_HDR_VIDEO_RENDER"), false);
    switches.hdr_video_prefer_yuv = env_flag_enabled(lookup("OV_HDR_VIDEO_PREFER_YUV"), true);
    switches.rgba16_transfer_mode = rgba16_transfer_mode_from(lookup);
    switches.audio = airplay::audio_queue_switches_from(lookup);
    return switches;
}

}  // namespace metal_engine::video
