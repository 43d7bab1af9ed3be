#pragma once
// The clip's player as the playback loop and the commands drive it: the
// platform player's clock, exact seeks and item outputs (pictures as video
// frames, the sound tap), with the volume and mute the commands set.
#include <memory>
#include <optional>

#include "metal_engine/video/decoder_commands.hpp"
#include "metal_engine/video/video_output_format.hpp"
#include "platform/av/player.hpp"

namespace metal_engine::video {

class ClipPlayer final : public PlayerPort {
public:
    // `format` records the pictures' layout and must outlive the player.
    ClipPlayer(std::unique_ptr<platform::av::Player> player, VideoOutputFormat& format)
        : player_(std::move(player)), format_(&format) {}

    void set_muted(bool muted) override { muted_ = muted; }
    void set_volume(float volume) override { volume_ = volume; }
    void set_rate(float rate) override { player_->set_rate(rate); }
    void pause() override { player_->pause(); }
    float rate() const override { return static_cast<float>(player_->rate()); }
    void seek_exact(double seconds) override { player_->seek(seconds); }
    // Never waits: right after a seek there is no frame until the player has decoded it.
    std::optional<VideoFrame> copy_frame_at(double seconds) override {
        return copy_video_frame_for_item_time(seconds, seconds);
    }

    // The item time for the current host time.
    double output_item_time() const { return player_->current_time(); }
    bool output_has_new_frame(double item_secs) const { return player_->has_new_picture_for_item_time(item_secs); }
    // `fallback_secs` stamps a picture whose own time is unusable.
    std::optional<VideoFrame> copy_video_frame_for_item_time(double item_secs, double fallback_secs);
    void recreate_video_output() { player_->recreate_video_output(); }

    bool muted() const { return muted_; }
    float volume() const { return volume_; }
    platform::av::Player& av() { return *player_; }

private:
    std::unique_ptr<platform::av::Player> player_;
    VideoOutputFormat* format_;
    bool muted_ = false;
    float volume_ = 1.0f;
};

}  // namespace metal_engine::video
