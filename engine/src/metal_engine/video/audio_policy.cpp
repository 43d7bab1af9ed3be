#include "metal_engine/video/audio_policy.hpp"

#include <string>

#include "common/env.hpp"
#include "common/text.hpp"

namespace metal_engine::video {

namespace {

// "1", "true" or "yes" only: these switches do not take "on".
bool strict_switch(const char* name) {
    auto value = common::env_value(name);
    if (!value || !common::is_valid_utf8(*value)) return false;
    const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(*value));
    return word == "1" || word == "true" || word == "yes";
}

bool is_blank(std::string_view key) { return common::trim_unicode_whitespace(key).empty(); }

}  // namespace

bool should_use_manual_forward_path(bool manual_forward_allowed, bool h26x, bool prores, float speed) {
    if (speed <= 0.0f) return false;
    if (prores) return true;
    if (h26x && speed <= 1.0f) return false;
    if (speed > 1.0f) return true;
    return manual_forward_allowed;
}

DirectAudioPolicy should_suppress_direct_player_audio(const platform::audio::AudioPipelinePort& pipeline,
                                                      std::optional<std::string_view> source_key, bool manual_step_audio,
                                                      bool allow_with_manual_step, bool allow_with_pipeline,
                                                      bool allow_for_managed) {
    DirectAudioPolicy policy;
    policy.managed = source_key && !is_blank(*source_key);
    policy.routed = source_key && pipeline.has_screen_route_for_source(*source_key);
    policy.monitor = pipeline.pipeline_audio_monitor_active() && !allow_with_pipeline;
    policy.suppress = (policy.managed && !allow_for_managed) || policy.routed || policy.monitor ||
                      (manual_step_audio && !allow_with_manual_step);
    return policy;
}

bool should_use_local_video_audio_sink(const platform::audio::AudioPipelinePort& pipeline,
                                       std::optional<std::string_view> source_key) {
    const bool allow = strict_switch("OV_VIDEO_ALLOW_LOCAL_AUDIO_SINK_WITH_PIPELINE");
    if (pipeline.pipeline_audio_monitor_active() && !allow) return false;
    if (source_key && !is_blank(*source_key)) return false;
    if (source_key) return !pipeline.has_screen_route_for_source(*source_key);
    return true;
}

bool allow_direct_sample_buffer_audio() {
    static const bool allowed = strict_switch("OV_VIDEO_ALLOW_DIRECT_SAMPLE_BUFFER_AUDIO");
    return allowed;
}

}  // namespace metal_engine::video
