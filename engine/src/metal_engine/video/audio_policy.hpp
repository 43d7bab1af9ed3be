#pragma once
// Which way a clip's sound goes: the player's own, a tap, or a reader that
// follows the video when the video is stepped by hand.
#include <optional>
#include <string_view>

#include "platform/audio/pipeline_port.hpp"

namespace metal_engine::video {

bool should_use_manual_forward_path(bool manual_forward_allowed, bool h26x, bool prores, float speed);

struct DirectAudioPolicy {
    bool suppress = false;
    bool managed = false;
    bool routed = false;
    bool monitor = false;
};

DirectAudioPolicy should_suppress_direct_player_audio(const platform::audio::AudioPipelinePort& pipeline,
                                                      std::optional<std::string_view> source_key, bool manual_step_audio,
                                                      bool allow_with_manual_step, bool allow_with_pipeline,
                                                      bool allow_for_managed);
// `allow_with_pipeline` keeps the local sink while the pipeline monitors.
bool should_use_local_video_audio_sink(const platform::audio::AudioPipelinePort& pipeline,
                                       std::optional<std::string_view> source_key, bool allow_with_pipeline);

}  // namespace metal_engine::video
