#pragma once
// The engine's handle on one clip: a dedicated decoder thread probes the
// file and plays it; the handle sends it commands and reads the state they
// share under one mutex. Loading never waits for the file: until the probe
// has run, the handle answers with its fallbacks.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "common/owned_thread.hpp"
#include "common/result.hpp"
#include "metal_engine/video/video_output_format.hpp"
#include "metal_engine/video/video_switches.hpp"
#include "metal_engine/video/command_channel.hpp"
#include "metal_engine/video/decoder_metrics.hpp"
#include "metal_engine/video/decoder_state.hpp"
#include "metal_engine/video/decoder_threads.hpp"
#include "platform/audio/pipeline_port.hpp"
#include "platform/av/player.hpp"

namespace metal_engine::video {

struct ProbedVideo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double fps = 60.0;
    double duration = 0.0;
};

// Size, frame rate and duration of a clip ("Invalid path: …", "Failed to …",
// "No playable audio/video track found").
common::Result<ProbedVideo> probe_video(const std::filesystem::path& path);

class MetalVideoDecoder {
public:
    // "Video file does not exist: <path>" for a missing file; the thread is
    // started and the call returns at once otherwise. `threads` takes the
    // thread when the handle is dropped before it has ended, so it must
    // outlive the handle.
    static common::Result<std::unique_ptr<MetalVideoDecoder>> new_with_hints(
        DecoderThreads& threads, const std::filesystem::path& path, std::optional<std::string> codec_hint,
        std::optional<bool> prores_alpha_hint, std::optional<std::string> audio_source_key,
        std::shared_ptr<platform::audio::AudioPipelinePort> pipeline = nullptr, const VideoSwitches& switches = {},
        std::shared_ptr<VideoOutputFormat> output_format = nullptr);
    ~MetalVideoDecoder();
    MetalVideoDecoder(const MetalVideoDecoder&) = delete;
    MetalVideoDecoder& operator=(const MetalVideoDecoder&) = delete;

    void play();
    void pause();
    void seek(double seconds);
    void set_loop(bool enabled);
    void set_speed(float speed);
    void set_direction(std::int8_t direction);
    void set_playback_mode(compositor::PlaybackMode mode);
    void set_seek_in(std::optional<double> seconds);
    void set_seek_out(std::optional<double> seconds);
    void set_volume(float volume);
    void set_mute(bool muted);
    void set_display_fps_hint(double fps);
    void set_video_visibility(bool visible);

    bool is_playing() const;
    bool is_hap_source() const;
    bool is_prores_source() const;
    bool is_h26x_source() const;
    float speed() const;
    std::int8_t direction() const;
    double current_time() const;
    float video_opacity() const;
    std::optional<double> seek_in() const;
    std::optional<double> seek_out() const;
    compositor::PlaybackMode playback_mode() const;
    bool loop_enabled() const;
    double display_fps_hint() const;
    double fps() const;
    double duration() const;
    std::uint32_t width() const;
    std::uint32_t height() const;
    std::size_t queued_frame_count() const;
    std::optional<double> newest_queued_frame_timestamp() const;
    DecoderMetricsSnapshot metrics_snapshot() const;
    ProResPrefetchCounts prores_prefetch_counts() const;
    // Why the clip shows nothing (it could not be opened, or its thread failed); none otherwise.
    std::optional<std::string> open_error() const;
    std::optional<VideoFrame> get_current_frame();

    // Faults the stall tests inject into the clip's player.
    platform::av::PlayerFaults& player_faults() { return *player_faults_; }

    // Expires once the decoder thread has ended and released what it held.
    std::weak_ptr<const void> thread_lifetime() const { return thread_lifetime_; }

private:
    MetalVideoDecoder() = default;
    template <class Read>
    auto read_state(Read read) const {
        std::lock_guard lock(*state_mutex_);
        return read(*state_);
    }

    std::optional<CommandSender> command_tx_;
    std::shared_ptr<std::mutex> state_mutex_;
    std::shared_ptr<DecoderState> state_;
    std::shared_ptr<std::atomic<bool>> running_;
    DecoderThreads* threads_ = nullptr;
    std::optional<DecoderThreadEnd> thread_end_;
    std::weak_ptr<const void> thread_lifetime_;
    std::shared_ptr<platform::av::PlayerFaults> player_faults_;
    double fallback_fps_ = 60.0;
    double fallback_duration_ = 0.0;
    common::OwnedThread thread_;
    std::uint32_t fallback_width_ = 0;
    std::uint32_t fallback_height_ = 0;
    std::atomic<std::uint32_t> last_volume_bits_{0x7FC00000u};
    std::atomic<std::uint8_t> last_mute_{2};
};

}  // namespace metal_engine::video
