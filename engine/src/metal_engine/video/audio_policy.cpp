#include "metal_engine/video/audio_policy.hpp"

#include <string>

#include "common/text.hpp"

namespace metal_engine::video {

namespace {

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
                                       std::optional<std::string_view> source_key, bool allow_with_pipeline) {
    const bool allow = allow_with_pipeline;
    if (pipeline.pipeline_audio_monitor_active() && !allow) return false;
    if (source_key && !is_blank(*source_key)) return false;
    if (source_key) return !pipeline.has_screen_route_for_source(*source_key);
    return true;
}

}  // namespace metal_engine::video
