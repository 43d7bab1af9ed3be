#pragma once
// The engine's handle on one loaded clip, whichever decoder plays it: one
// operation set for transport, settings, the renderer's frame take, queue
// state, metrics and the clip's fixed properties. The FFmpeg-process and DXV
// decoders join as alternatives when they land; today every clip plays
// through the clip decoder of this module.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "metal_engine/video/decoder_metrics.hpp"
#include "metal_engine/video/video_decoder.hpp"

namespace metal_engine::video {

class VideoDecoderBackend {
public:
    enum class Kind : std::uint8_t { AvFoundation, Ffmpeg, Dxv };

    static VideoDecoderBackend av_foundation(std::unique_ptr<MetalVideoDecoder> decoder);

    Kind kind() const { return Kind::AvFoundation; }
    void play() { decoder_->play(); }
    void pause() { decoder_->pause(); }
    void seek(double seconds) { decoder_->seek(seconds); }
    void set_speed(float speed) { decoder_->set_speed(speed); }
    float speed() const { return decoder_->speed(); }
    void set_direction(std::int8_t direction) { decoder_->set_direction(direction); }
    std::int8_t direction() const { return decoder_->direction(); }
    void set_loop(bool enabled) { decoder_->set_loop(enabled); }
    void set_playback_mode(compositor::PlaybackMode mode) { decoder_->set_playback_mode(mode); }
    compositor::PlaybackMode playback_mode() const { return decoder_->playback_mode(); }
    void set_seek_in(std::optional<double> seconds) { decoder_->set_seek_in(seconds); }
    std::optional<double> seek_in() const { return decoder_->seek_in(); }
    void set_seek_out(std::optional<double> seconds) { decoder_->set_seek_out(seconds); }
    std::optional<double> seek_out() const { return decoder_->seek_out(); }
    void set_volume(float volume) { decoder_->set_volume(volume); }
    void set_mute(bool muted) { decoder_->set_mute(muted); }
    void set_video_visibility(bool visible) { decoder_->set_video_visibility(visible); }
    float video_opacity() const { return decoder_->video_opacity(); }
    void set_display_fps_hint(double fps) { decoder_->set_display_fps_hint(fps); }
    bool is_playing() const { return decoder_->is_playing(); }
    double current_time() const { return decoder_->current_time(); }
    std::optional<VideoFrame> get_current_frame() { return decoder_->get_current_frame(); }
    std::size_t queued_frame_count() const { return decoder_->queued_frame_count(); }
    std::optional<double> newest_queued_frame_timestamp() const { return decoder_->newest_queued_frame_timestamp(); }
    std::optional<DecoderMetricsSnapshot> decoder_metrics_snapshot() const { return decoder_->metrics_snapshot(); }
    double fps() const { return decoder_->fps(); }
    std::uint32_t width() const { return decoder_->width(); }
    std::uint32_t height() const { return decoder_->height(); }
    double duration() const { return decoder_->duration(); }
    bool is_hap_source() const { return decoder_->is_hap_source(); }
    bool is_prores_source() const { return decoder_->is_prores_source(); }
    bool is_dxv_source() const { return false; }
    // Cadence lock only for clips outside the codec families with their own pacing.
    bool cadence_lock_enabled_for_render() const {
        return !decoder_->is_hap_source() && !decoder_->is_prores_source() && !decoder_->is_h26x_source();
    }
    MetalVideoDecoder& decoder() { return *decoder_; }

private:
    explicit VideoDecoderBackend(std::unique_ptr<MetalVideoDecoder> decoder) : decoder_(std::move(decoder)) {}
    std::unique_ptr<MetalVideoDecoder> decoder_;
};

}  // namespace metal_engine::video
