#include "metal_engine/video/clip_player.hpp"

#include <cmath>

#include "metal_engine/video/video_output_format.hpp"

namespace metal_engine::video {

std::optional<VideoFrame> ClipPlayer::copy_video_frame_for_item_time(double item_secs, double fallback_secs) {
    auto picture = player_->copy_picture_for_item_time(item_secs);
    if (!picture) return std::nullopt;
    double time = picture->pts_secs;
    if (!(std::isfinite(time) && time >= 0.0)) time = std::isfinite(fallback_secs) ? std::max(fallback_secs, 0.0) : 0.0;
    const std::uintptr_t identity = picture->picture.identity();
    auto frame = video_frame_from_picture(std::move(picture->picture), VideoColorMetadata::unknown(), time, *format_);
    if (frame) frame->set_source_metadata(time, identity);
    return frame;
}

}  // namespace metal_engine::video
