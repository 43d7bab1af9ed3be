#pragma once
// The clips the frame loop has loaded, and the media-control operations that
// requests apply to them on the loop's thread. An operation on an id that
// names no loaded clip does nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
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

namespace engine {

using SharedClip = std::shared_ptr<metal_engine::video::VideoDecoderBackend>;

// Told when a clip comes and goes, so the renderer can draw it.
struct LoopMediaHooks {
    std::function<void(const std::string& video_id, const SharedClip& clip)> loaded;
    std::function<void(const std::string& video_id)> unloaded;
};

class LoopMedia {
public:
    // `media_root`: loads are refused for paths outside it (none: any path).
    LoopMedia(metal_engine::video::VideoDecoderFactory factory, std::optional<std::filesystem::path> media_root,
              LoopMediaHooks hooks = {});
    ~LoopMedia();

    common::Result<void> load_video_with_probe_hint(const std::string& video_id, const std::string& path,
                                                    const VideoLoadProbe& probe);
    bool is_loaded(const std::string& video_id) const;
    std::vector<std::string> loaded_video_ids() const;
    std::optional<CachedVideoInfo> get_video_info(const std::string& video_id) const;

    // Muted, silent and paused before it is dropped, so no tail of sound is heard.
    void unload_video(const std::string& video_id);
    void play_video(const std::string& video_id);
    void pause_video(const std::string& video_id);
    // From the start, playing (a take that restarts the clip).
    void restart_video_for_switch(const std::string& video_id);
    // Paused at the start, ready for an operator to start it.
    void cue_video_for_manual_start(const std::string& video_id);
    void seek_video(const std::string& video_id, double seconds);
    void set_video_loop(const std::string& video_id, bool enabled);
    void set_video_speed(const std::string& video_id, float speed);
    void set_video_volume(const std::string& video_id, float volume);
    void set_video_mute(const std::string& video_id, bool muted);
    void set_video_direction(const std::string& video_id, std::int8_t direction);
    void set_video_playback_mode(const std::string& video_id, compositor::PlaybackMode mode);
    void set_video_seek_in(const std::string& video_id, std::optional<double> seconds);
    void set_video_seek_out(const std::string& video_id, std::optional<double> seconds);

private:
    metal_engine::video::VideoDecoderBackend* find(const std::string& video_id);
    const metal_engine::video::VideoDecoderBackend* find(const std::string& video_id) const;

    // The loader works on its own maps; a loaded clip moves from there into
    // `clips_`, shared with the renderer's upload of its frames.
    metal_engine::video::LoadedVideos loaded_;
    std::map<std::string, SharedClip> clips_;
    LoopMediaHooks hooks_;
    metal_engine::video::VideoDecoderFactory factory_;
    std::optional<std::filesystem::path> media_root_;
};

}  // namespace engine
