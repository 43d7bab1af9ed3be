#include "frame_loop/loop_media.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/playback_mode.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/video_upload.hpp"

namespace engine {

namespace {

using metal_engine::video::VideoDecoderBackend;
using Clock = LoopMedia::Clock;

// The clip's playable range and playhead, each clamped into the clip.
struct ClipRange {
    double duration = 0.0;
    double in_point = 0.0;
    double out_point = 0.0;
    double position = 0.0;
};

ClipRange range_of(const VideoDecoderBackend& video) {
    ClipRange range;
    const double duration = video.duration();
    range.duration = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    const double in_point = video.seek_in().value_or(0.0);
    range.in_point = std::isfinite(in_point) ? std::clamp(in_point, 0.0, range.duration) : 0.0;
    const double out_point = video.seek_out().value_or(range.duration);
    range.out_point =
        std::isfinite(out_point) ? std::clamp(out_point, range.in_point, range.duration) : range.duration;
    const double position = video.current_time();
    range.position = std::isfinite(position) ? std::clamp(position, 0.0, range.duration) : 0.0;
    return range;
}

// One frame interval, the rate taken as at least 1 fps.
double frame_interval(const VideoDecoderBackend& video) {
    const double fps = video.fps();
    return 1.0 / (std::isfinite(fps) ? std::max(fps, 1.0) : 1.0);
}

// Where a reverse clip starts: its out point less one frame, inside its range.
double reverse_start(const VideoDecoderBackend& video, const ClipRange& range) {
    return std::clamp(range.out_point - frame_interval(video), range.in_point, range.out_point);
}

bool is_hidden(const VideoDecoderBackend& video) { return video.video_opacity() <= 0.01f; }

// Too short to wait for two converged frames: at most 1.25 frame intervals.
bool has_short_range(const VideoDecoderBackend& video, const ClipRange& range) {
    const double frame = std::clamp(frame_interval(video), 0.001, 1.0);
    return range.out_point - range.in_point <= std::max(1.25 * frame, 0.002);
}

// A restart armed again from `now` with the ordinary windows; its target stays.
void rearm_windows(metal_engine::PendingVideoRestart& restart, Clock::time_point now) {
    restart.armed_at = now;
    restart.earliest_at = now + std::chrono::milliseconds(350);
    restart.deadline_at = now + std::chrono::milliseconds(2000);
}

void forget_seen_frames(metal_engine::PendingVideoRestart& restart) {
    restart.seen_frames = 0;
    restart.seen_frame_timestamp.reset();
    restart.seen_source_identity.reset();
}

}  // namespace

LoopMedia::LoopMedia(metal_engine::video::VideoDecoderFactory factory, std::optional<std::filesystem::path> media_root,
                     metal_engine::MetalEngine& renderer)
    : factory_(std::move(factory)), media_root_(std::move(media_root)), renderer_(renderer) {}

LoopMedia::~LoopMedia() {
    for (const auto& [video_id, clip] : clips_) {
        renderer_.unload_video(video_id);
    }
}

common::Result<void> LoopMedia::load_video_with_probe_hint(const std::string& video_id, const std::string& path,
                                                           const VideoLoadProbe& probe) {
    metal_engine::video::VideoLoadRequest request;
    request.clip_id = video_id;
    request.path = path;
    request.codec_hint = probe.codec_hint;
    request.prores_alpha_hint = probe.has_alpha;
    request.width = probe.width;
    request.height = probe.height;
    request.fps = probe.fps;
    request.duration = probe.duration;
    auto loaded = metal_engine::video::load_video_with_probe_hint(loaded_, factory_, request, media_root_);
    if (!loaded) {
        return loaded;
    }
    auto node = loaded_.videos.extract(video_id);
    if (node.empty()) {
        return common::fail("Failed to load video: the loader kept no decoder");
    }
    if (clips_.contains(video_id)) {
        renderer_.unload_video(video_id);
    }
    SharedClip clip = std::make_shared<VideoDecoderBackend>(std::move(node.mapped()));
    clips_.insert_or_assign(video_id, clip);
    // Frames are uploaded on this thread by the renderer's adapter.
    renderer_.load_video(video_id, std::make_shared<metal_engine::VideoUploadSource>(clip, renderer_.shared_device()));
    return {};
}

bool LoopMedia::is_loaded(const std::string& video_id) const { return clips_.contains(video_id); }

std::vector<std::string> LoopMedia::loaded_video_ids() const {
    std::vector<std::string> ids;
    ids.reserve(clips_.size());
    for (const auto& [id, clip] : clips_) {
        ids.push_back(id);
    }
    return ids;
}

std::optional<CachedVideoInfo> LoopMedia::get_video_info(const std::string& video_id) const {
    const VideoDecoderBackend* found = find(video_id);
    if (found == nullptr) {
        return std::nullopt;
    }
    const VideoDecoderBackend& video = *found;
    CachedVideoInfo info;
    info.duration_seconds = video.duration();
    info.position_seconds = video.current_time();
    info.playing = video.is_playing();
    info.playback_mode = compositor::to_string(video.playback_mode());
    info.fps = video.fps();
    info.width_px = video.width();
    info.height_px = video.height();
    info.play_direction = video.direction() < 0 ? std::int8_t{-1} : std::int8_t{1};
    info.seek_in = video.seek_in();
    info.seek_out = video.seek_out();
    return info;
}

VideoDecoderBackend* LoopMedia::find(const std::string& video_id) {
    const auto found = clips_.find(video_id);
    return found == clips_.end() ? nullptr : found->second.get();
}

const VideoDecoderBackend* LoopMedia::find(const std::string& video_id) const {
    const auto found = clips_.find(video_id);
    return found == clips_.end() ? nullptr : found->second.get();
}

bool LoopMedia::drop_clip(const std::string& video_id) {
    if (clips_.erase(video_id) == 0) {
        return false;
    }
    // The renderer's adapter held the other reference: the decoder stops here.
    renderer_.unload_video(video_id);
    loaded_.pending_video_playback_modes.erase(video_id);
    loaded_.pending_video_seek_ins.erase(video_id);
    loaded_.pending_video_seek_outs.erase(video_id);
    return true;
}

void LoopMedia::unload_video(const std::string& video_id) {
    if (auto* video = find(video_id)) {
        video->set_mute(true);
        video->set_volume(0.0f);
        video->pause();
    }
    drop_clip(video_id);
}

void LoopMedia::unload_media(const std::string& video_id) {
    drop_clip(video_id);
}

void LoopMedia::unload_collected_clips() {
    for (const std::string& video_id : renderer_.take_collected_video_ids()) {
        // The renderer let its reference go; this one stops the decoder.
        drop_clip(video_id);
    }
}

void LoopMedia::play_video(const std::string& video_id, Clock::time_point now) {
    VideoDecoderBackend* video = find(video_id);
    if (video == nullptr) {
        return;
    }
    const ClipRange range = range_of(*video);
    const bool hidden = is_hidden(*video);
    std::optional<metal_engine::PendingVideoRestart> pending = renderer_.pending_video_restart(video_id);
    if (!hidden && video->is_prores_source() && !has_short_range(*video, range) &&
        !renderer_.has_cached_video_frame(video_id)) {
        // A fresh ProRes start shows nothing until two converged frames arrived.
        renderer_.invalidate_media_frame_cache(video_id);
        renderer_.arm_pending_video_restart(video_id, true, false, range.position, now);
        video->set_video_visibility(false);
        video->play();
        video->seek(range.position);
        return;
    }
    if (!hidden) {
        if (pending) {
            rearm_windows(*pending, now);
            pending->manual_start = false;
            pending->manual_reveal = false;
            forget_seen_frames(*pending);
            renderer_.store_pending_video_restart(video_id, *pending);
        }
        if (video->is_hap_source()) {
            renderer_.invalidate_media_timing_cache_keep_current(video_id, now);
            if (!pending) renderer_.arm_pending_video_restart(video_id, false, false, range.position, now);
        }
        video->set_video_visibility(true);
        video->play();
        return;
    }
    // A cued clip stays hidden until its restart accepts a frame.
    if (!pending) {
        start_cued_video_for_manual_play(video_id, now);
        return;
    }
    if (!pending->manual_reveal) rearm_windows(*pending, now);
    pending->manual_start = true;
    pending->manual_reveal = true;
    forget_seen_frames(*pending);
    renderer_.store_pending_video_restart(video_id, *pending);
    video->set_video_visibility(false);
    video->play();
    if (std::isfinite(pending->target_time)) video->seek(pending->target_time);
}

void LoopMedia::pause_video(const std::string& video_id) {
    if (auto* video = find(video_id)) video->pause();
}

void LoopMedia::restart_video_for_switch(const std::string& video_id, Clock::time_point now) {
    VideoDecoderBackend* video = find(video_id);
    if (video == nullptr) {
        return;
    }
    const ClipRange range = range_of(*video);
    const double target = video->direction() < 0 ? reverse_start(*video, range) : range.in_point;
    renderer_.invalidate_media_frame_cache(video_id);
    renderer_.arm_pending_video_restart(video_id, false, false, target, now);
    video->pause();
    video->seek(target);
    video->set_video_visibility(true);
    video->play();
}

void LoopMedia::cue_video_for_manual_start(const std::string& video_id) {
    VideoDecoderBackend* video = find(video_id);
    if (video == nullptr) {
        return;
    }
    const ClipRange range = range_of(*video);
    const double target = video->direction() < 0 ? reverse_start(*video, range) : range.in_point;
    renderer_.remove_pending_video_restart(video_id);
    renderer_.invalidate_media_frame_cache(video_id);
    video->pause();
    video->seek(target);
    video->set_video_visibility(false);
}

void LoopMedia::start_cued_video_for_manual_play(const std::string& video_id, Clock::time_point now) {
    VideoDecoderBackend* video = find(video_id);
    if (video == nullptr) {
        return;
    }
    const ClipRange range = range_of(*video);
    const double position = video->current_time();
    double target = std::isfinite(position) ? std::clamp(position, range.in_point, range.out_point) : range.in_point;
    if (video->direction() < 0) {
        target = std::max(range.in_point, std::min(target, reverse_start(*video, range)));
    }
    renderer_.invalidate_media_frame_cache(video_id);
    renderer_.arm_pending_video_restart(video_id, true, true, target, now);
    // The second seek lands the playhead again after play, which may have
    // moved it before the first seek was applied.
    video->pause();
    video->seek(target);
    video->set_video_visibility(false);
    video->play();
    video->seek(target);
}

void LoopMedia::seek_video(const std::string& video_id, double seconds, Clock::time_point now) {
    VideoDecoderBackend* video = find(video_id);
    if (video == nullptr) {
        return;
    }
    renderer_.remove_pending_video_restart(video_id);
    const ClipRange range = range_of(*video);
    const double target = std::isfinite(seconds) ? std::clamp(seconds, 0.0, range.duration) : 0.0;
    renderer_.invalidate_media_timing_cache_keep_current(video_id, now);
    renderer_.arm_pending_video_restart(video_id, false, false, target, now);
    video->seek(target);
}

void LoopMedia::set_video_direction(const std::string& video_id, std::int8_t direction, Clock::time_point now) {
    VideoDecoderBackend* video = find(video_id);
    if (video == nullptr) {
        return;
    }
    if ((video->direction() < 0) != (direction < 0)) {
        renderer_.remove_pending_video_restart(video_id);
        renderer_.invalidate_media_timing_cache_keep_current(video_id, now);
        // ProRes turns round on its own reverse path, without a restart.
        if (!video->is_prores_source()) {
            renderer_.arm_pending_video_restart(video_id, false, false, range_of(*video).position, now);
        }
    }
    video->set_direction(direction);
}

void LoopMedia::set_video_playback_mode(const std::string& video_id, compositor::PlaybackMode mode) {
    if (auto* video = find(video_id)) {
        video->set_playback_mode(mode);
        loaded_.pending_video_playback_modes.erase(video_id);
    } else {
        // Applied by the loader when the clip arrives later.
        loaded_.pending_video_playback_modes[video_id] = mode;
    }
}

void LoopMedia::set_video_loop(const std::string& video_id, bool enabled) {
    if (auto* video = find(video_id)) video->set_loop(enabled);
}

void LoopMedia::set_video_speed(const std::string& video_id, float speed) {
    if (auto* video = find(video_id)) video->set_speed(speed);
}

void LoopMedia::set_video_volume(const std::string& video_id, float volume) {
    if (auto* video = find(video_id)) video->set_volume(volume);
}

void LoopMedia::set_video_mute(const std::string& video_id, bool muted) {
    if (auto* video = find(video_id)) video->set_mute(muted);
}

// A load can wait a few ticks for its codec probe; points set meanwhile are
// kept like the playback mode and applied by the load.
void LoopMedia::set_video_seek_in(const std::string& video_id, std::optional<double> seconds) {
    if (auto* video = find(video_id)) {
        video->set_seek_in(seconds);
        loaded_.pending_video_seek_ins.erase(video_id);
    } else {
        loaded_.pending_video_seek_ins[video_id] = seconds;
    }
}

void LoopMedia::set_video_seek_out(const std::string& video_id, std::optional<double> seconds) {
    if (auto* video = find(video_id)) {
        video->set_seek_out(seconds);
        loaded_.pending_video_seek_outs.erase(video_id);
    } else {
        loaded_.pending_video_seek_outs[video_id] = seconds;
    }
}

}  // namespace engine
