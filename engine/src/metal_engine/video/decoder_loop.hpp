#pragma once
// The clip's playback loop: it paces decoded pictures against a clock
// anchored at play and seek, wraps, holds or clears at the end as the
// playback mode says, and pumps the clip's sound to the audio pipeline.
// ProRes clips play in reverse from chunks that prefetch workers decode
// ahead of the position.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "metal_engine/video/video_output_format.hpp"
#include "metal_engine/video/video_switches.hpp"
#include "metal_engine/video/command_channel.hpp"
#include "metal_engine/video/decoder_state.hpp"
#include "platform/audio/pipeline_port.hpp"
#include "platform/av/media_probe.hpp"
#include "platform/av/player.hpp"

namespace metal_engine::video {

struct DecoderLoopArgs {
    std::filesystem::path path;
    std::shared_ptr<std::mutex> state_mutex;
    std::shared_ptr<DecoderState> state;
    std::shared_ptr<CommandChannel> commands;
    std::shared_ptr<std::atomic<bool>> running;
    std::optional<std::string> codec_hint;
    std::optional<bool> prores_alpha_hint;
    double fps = 60.0;
    double duration = 0.0;
    std::optional<std::string> audio_source_key;
    std::optional<platform::av::MediaProbe> probe;
    std::shared_ptr<platform::audio::AudioPipelinePort> pipeline;
    VideoSwitches switches;
    // Shared with the factory that made the decoder; never null.
    std::shared_ptr<VideoOutputFormat> output_format;
    // Faults injected into the clip's player by the stall tests.
    std::shared_ptr<platform::av::PlayerFaults> player_faults;
};

// Returns once the running flag is false or every sender is gone.
void decoder_loop(DecoderLoopArgs args);

}  // namespace metal_engine::video
