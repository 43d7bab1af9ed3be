#pragma once
// The clips the frame loop has loaded, and the one place every playback
// operation on them lives, on the loop's thread. Operations that move a
// clip's playhead also arm its pending restart in the renderer, which keeps
// the previous picture until the decoder delivers frames from the new
// position. An operation on an id that names no loaded clip does nothing.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "compositor/playback_mode.hpp"
#include "frame_loop/codec_probe.hpp"
#include "engine_state/requests.hpp"
#include "metal_engine/video/video_load.hpp"

namespace metal_engine {
class MetalEngine;
}

namespace engine {

using SharedClip = std::shared_ptr<metal_engine::video::VideoDecoderBackend>;

class LoopMedia {
public:
    using Clock = std::chrono::steady_clock;

    // `media_root`: loads are refused for paths outside it (none: any path).
    // Loaded clips are drawn by `renderer`, which must outlive this object.
    LoopMedia(metal_engine::video::VideoDecoderFactory factory, std::optional<std::filesystem::path> media_root,
              metal_engine::MetalEngine& renderer);
    ~LoopMedia();
    LoopMedia(const LoopMedia&) = delete;
    LoopMedia& operator=(const LoopMedia&) = delete;

    common::Result<void> load_video_with_probe_hint(const std::string& video_id, const std::string& path,
                                                    const VideoLoadProbe& probe);
    bool is_loaded(const std::string& video_id) const;
    std::vector<std::string> loaded_video_ids() const;
    std::optional<CachedVideoInfo> get_video_info(const std::string& video_id) const;

    // Muted, silent and paused before it is dropped, so no tail of sound is heard.
    void unload_video(const std::string& video_id);
    // Drops the clip at once, without silencing it first.
    void unload_media(const std::string& video_id);
    // Unloads the clips the renderer's periodic collection released (no
    // frame and no layer), so they are no longer reported as loaded.
    void unload_collected_clips();

    // Starts the clip; a cued (hidden) clip is revealed only once its frames
    // arrive, and a ProRes clip without a frame yet starts hidden.
    void play_video(const std::string& video_id, Clock::time_point now);
    void pause_video(const std::string& video_id);
    // From its in point (its out point less one frame in reverse), playing:
    // a take or a cut that restarts the clip.
    void restart_video_for_switch(const std::string& video_id, Clock::time_point now);
    // Paused and hidden at its start, ready for an operator to start it.
    void cue_video_for_manual_start(const std::string& video_id);
    void start_cued_video_for_manual_play(const std::string& video_id, Clock::time_point now);
    // A time past the end seeks to the end; a time that is not a number to 0.
    void seek_video(const std::string& video_id, double seconds, Clock::time_point now);
    void set_video_direction(const std::string& video_id, std::int8_t direction, Clock::time_point now);
    // Kept for a clip that is not loaded yet; its load applies it.
    void set_video_playback_mode(const std::string& video_id, compositor::PlaybackMode mode);
    void set_video_loop(const std::string& video_id, bool enabled);
    void set_video_speed(const std::string& video_id, float speed);
    void set_video_volume(const std::string& video_id, float volume);
    void set_video_mute(const std::string& video_id, bool muted);
    // In and out points, like the mode, are kept for a clip not loaded yet.
    void set_video_seek_in(const std::string& video_id, std::optional<double> seconds);
    void set_video_seek_out(const std::string& video_id, std::optional<double> seconds);

private:
    metal_engine::video::VideoDecoderBackend* find(const std::string& video_id);
    const metal_engine::video::VideoDecoderBackend* find(const std::string& video_id) const;
    // Removes the clip from both tables; false when it was not loaded.
    bool drop_clip(const std::string& video_id);

    // The loader works on its own maps; a loaded clip moves from there into
    // `clips_`, shared with the renderer's upload of its frames.
    metal_engine::video::LoadedVideos loaded_;
    std::map<std::string, SharedClip> clips_;
    metal_engine::video::VideoDecoderFactory factory_;
    std::optional<std::filesystem::path> media_root_;
    metal_engine::MetalEngine& renderer_;
};

}  // namespace engine
