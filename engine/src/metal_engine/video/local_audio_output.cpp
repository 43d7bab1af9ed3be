#include "metal_engine/video/local_audio_output.hpp"

#include <atomic>

#include "common/logging.hpp"

namespace metal_engine::video {

namespace {
std::atomic<bool> MANUAL_AUDIO_BACKEND_ALIAS_WARNED{false};
}  // namespace

common::Result<std::unique_ptr<LocalManualAudioOutput>> LocalManualAudioOutput::new_for_manual_video(bool muted,
                                                                                                   float volume,
                                                                                                   const VideoSwitches& switches) {
    if (switches.manual_audio_backend_alias && !MANUAL_AUDIO_BACKEND_ALIAS_WARNED.exchange(true)) {
        common::log_warn("[MetalVideoDecoder] Manual audio backend 'global' is deprecated and mapped to AudioQueue");
    }
    if (!switches.manual_audio_backend) {
        common::log_warn(
            "[MetalVideoDecoder] AVSampleBufferAudioRenderer backend init failed (not available); falling back to "
            "AudioQueueOutput");
    }
    // The clip decoders hold no saved latency settings: the OV_AUDIO_*
    // variables and the profile size this player.
    auto player = airplay::AudioQueueOutput::new_for_manual_video(48000, 2, switches.audio, std::nullopt);
    if (!player) return common::fail(player.error());
    (*player)->set_volume(muted ? 0.0f : volume);
    common::log_info("[MetalVideoDecoder] Manual-step audio backend: AudioQueueOutput");
    return std::unique_ptr<LocalManualAudioOutput>(new LocalManualAudioOutput(std::move(*player)));
}

}  // namespace metal_engine::video
