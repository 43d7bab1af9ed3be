#pragma once
// Loading one clip: normalising the probe's codec hint, choosing a decoder
// (DXV, the FFmpeg process for overflowing 8K ProRes, else the clip decoder),
// walking the fixed fallback chain, keeping the decoder under the clip id and
// applying the playback mode and the in and out points set before the load. The MetalEngine calls these
// with its own maps and decoder constructors.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "compositor/playback_mode.hpp"
#include "metal_engine/video/decoder_threads.hpp"
#include "metal_engine/video/video_decoder_backend.hpp"
#include "metal_engine/video/video_switches.hpp"

namespace metal_engine::video {

std::optional<std::string> normalize_video_codec_hint(std::optional<std::string> hint);
std::optional<bool> prores_alpha_hint_from_codec_hint(const std::string& hint);
bool is_prores_codec_name(const std::string& normalised_hint);

struct DxvStreamHint {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double fps = 30.0;
    double duration = 0.0;
    static std::optional<DxvStreamHint> from_optional(std::optional<std::uint32_t> width,
                                                      std::optional<std::uint32_t> height, std::optional<double> fps,
                                                      std::optional<double> duration);
};

struct VideoLoadRequest {
    std::string clip_id;
    std::filesystem::path path;
    std::optional<std::string> codec_hint;
    std::optional<bool> prores_alpha_hint;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<double> fps;
    std::optional<double> duration;
};

// The decoder constructors a load may call.
struct VideoDecoderFactory {
    std::function<common::Result<VideoDecoderBackend>(const std::filesystem::path& path,
                                                      std::optional<std::string> codec_hint,
                                                      std::optional<bool> prores_alpha_hint, std::string audio_source_key)>
        avfoundation;
    std::function<common::Result<VideoDecoderBackend>(const std::filesystem::path& path)> ffmpeg;
    std::function<common::Result<VideoDecoderBackend>(const std::filesystem::path& path, std::optional<DxvStreamHint>,
                                                      std::string audio_source_key)>
        dxv;
    // Which decoder a load chooses; the default factory hands the same
    // switches to every decoder it makes.
    VideoSwitches switches;
};

// The engine's maps that a load reads and writes.
struct LoadedVideos {
    std::map<std::string, VideoDecoderBackend> videos;
    std::map<std::string, compositor::PlaybackMode> pending_video_playback_modes;
    // In and out points set before the clip was loaded; an entry holding no
    // time clears the point at the load.
    std::map<std::string, std::optional<double>> pending_video_seek_ins;
    std::map<std::string, std::optional<double>> pending_video_seek_outs;
};

// The clip decoder of this module, wired to the audio pipeline; `threads`
// takes the threads of dropped clips and must outlive every decoder made.
// `planar_yuv_accepted`: the frames go to an uploader that converts the
// decoder's own Y'CbCr planes on the GPU.
VideoDecoderFactory default_video_decoder_factory(std::shared_ptr<platform::audio::AudioPipelinePort> pipeline,
                                                  DecoderThreads& threads, const VideoSwitches& switches = {},
                                                  bool planar_yuv_accepted = false);

// `media_root`, when given, is the media library: a path that does not lie
// inside it (after resolving links and "..") is refused before any decoder sees it.
common::Result<void> load_video_with_probe_hint(LoadedVideos& loaded, const VideoDecoderFactory& factory,
                                                const VideoLoadRequest& request,
                                                const std::optional<std::filesystem::path>& media_root);
bool is_video_dxv_source(const LoadedVideos& loaded, const std::string& clip_id);

// The canonical path when `path` lies inside `root`.
common::Result<std::filesystem::path> resolve_media_library_path(const std::filesystem::path& root,
                                                                 const std::filesystem::path& path);

}  // namespace metal_engine::video
