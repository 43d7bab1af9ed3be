#include "frame_loop/loop_media.hpp"

#include "compositor/playback_mode.hpp"

namespace engine {

LoopMedia::LoopMedia(metal_engine::video::VideoDecoderFactory factory, std::optional<std::filesystem::path> media_root,
                     LoopMediaHooks hooks)
    : hooks_(std::move(hooks)), factory_(std::move(factory)), media_root_(std::move(media_root)) {}

LoopMedia::~LoopMedia() {
    for (const auto& [video_id, clip] : clips_) {
        if (hooks_.unloaded) hooks_.unloaded(video_id);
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
    if (clips_.contains(video_id) && hooks_.unloaded) {
        hooks_.unloaded(video_id);
    }
    SharedClip clip = std::make_shared<metal_engine::video::VideoDecoderBackend>(std::move(node.mapped()));
    clips_.insert_or_assign(video_id, clip);
    if (hooks_.loaded) {
        hooks_.loaded(video_id, clip);
    }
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
    const metal_engine::video::VideoDecoderBackend* found = find(video_id);
    if (found == nullptr) {
        return std::nullopt;
    }
    const metal_engine::video::VideoDecoderBackend& video = *found;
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

metal_engine::video::VideoDecoderBackend* LoopMedia::find(const std::string& video_id) {
    const auto found = clips_.find(video_id);
    return found == clips_.end() ? nullptr : found->second.get();
}

const metal_engine::video::VideoDecoderBackend* LoopMedia::find(const std::string& video_id) const {
    const auto found = clips_.find(video_id);
    return found == clips_.end() ? nullptr : found->second.get();
}

void LoopMedia::unload_video(const std::string& video_id) {
    if (auto* video = find(video_id)) {
        video->set_mute(true);
        video->set_volume(0.0f);
        video->pause();
        if (hooks_.unloaded) hooks_.unloaded(video_id);
        clips_.erase(video_id);
    }
    loaded_.pending_video_playback_modes.erase(video_id);
}

void LoopMedia::play_video(const std::string& video_id) {
    if (auto* video = find(video_id)) video->play();
}

void LoopMedia::pause_video(const std::string& video_id) {
    if (auto* video = find(video_id)) video->pause();
}

void LoopMedia::restart_video_for_switch(const std::string& video_id) {
    if (auto* video = find(video_id)) {
        video->seek(video->seek_in().value_or(0.0));
        video->play();
    }
}

void LoopMedia::cue_video_for_manual_start(const std::string& video_id) {
    if (auto* video = find(video_id)) {
        video->pause();
        video->seek(video->seek_in().value_or(0.0));
    }
}

void LoopMedia::seek_video(const std::string& video_id, double seconds) {
    if (auto* video = find(video_id)) video->seek(seconds);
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

void LoopMedia::set_video_direction(const std::string& video_id, std::int8_t direction) {
    if (auto* video = find(video_id)) video->set_direction(direction);
}

void LoopMedia::set_video_playback_mode(const std::string& video_id, compositor::PlaybackMode mode) {
    if (auto* video = find(video_id)) {
        video->set_playback_mode(mode);
    } else {
        // Applied by the loader when the clip arrives later.
        loaded_.pending_video_playback_modes[video_id] = mode;
    }
}

void LoopMedia::set_video_seek_in(const std::string& video_id, std::optional<double> seconds) {
    if (auto* video = find(video_id)) video->set_seek_in(seconds);
}

void LoopMedia::set_video_seek_out(const std::string& video_id, std::optional<double> seconds) {
    if (auto* video = find(video_id)) video->set_seek_out(seconds);
}

}  // namespace engine
