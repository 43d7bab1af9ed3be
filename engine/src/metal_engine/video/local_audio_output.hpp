#pragma once
// The sound output a manually stepped clip plays its own audio through.
// Linux has no sample-buffer audio renderer: that backend reports "not
// available" and the sink falls back to the audio-queue player, as it does
// whenever that renderer cannot be created.
#include <cstdint>
#include <memory>
#include <span>

#include "airplay/audioqueue_output.hpp"
#include "common/result.hpp"
#include "metal_engine/video/video_switches.hpp"

namespace metal_engine::video {

class LocalManualAudioOutput {
public:
    static common::Result<std::unique_ptr<LocalManualAudioOutput>> new_for_manual_video(bool muted, float volume,
                                                                                const VideoSwitches& switches);

    void set_volume(float volume) { player_->set_volume(volume); }
    // The audio-queue backend has no clock of its own to start, stop or move.
    void set_playing(bool, float) {}
    void sync_to_time(double) {}
    std::size_t queue_samples(std::span<const float> samples) { return player_->queue_samples(samples); }
    void clear_pending_samples() { player_->clear_pending_samples(); }
    bool prefers_direct_sample_buffer_enqueue() const { return false; }
    airplay::AudioQueueOutput& player() { return *player_; }

private:
    explicit LocalManualAudioOutput(std::unique_ptr<airplay::AudioQueueOutput> player) : player_(std::move(player)) {}
    std::unique_ptr<airplay::AudioQueueOutput> player_;
};

}  // namespace metal_engine::video
