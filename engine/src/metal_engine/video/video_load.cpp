#include "metal_engine/video/video_load.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "metal_engine/video/reader_helpers.hpp"

namespace metal_engine::video {

namespace {

constexpr std::uint64_t kUltraPixels = 33'177'600;  // 7680 × 4320

std::uint64_t pixel_product(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint64_t>(width) * height;  // cannot overflow 64 bits
}

std::string hint_text(const std::optional<std::string>& hint) { return hint ? *hint : std::string("unknown"); }

struct Attempt {
    common::Result<VideoDecoderBackend> backend;
    std::string label;
};

}  // namespace

std::optional<std::string> normalize_video_codec_hint(std::optional<std::string> hint) {
    if (!hint) return std::nullopt;
    std::string text{common::trim_unicode_whitespace(common::ascii_lowercase(*hint))};
    if (text.empty()) return std::nullopt;
    if (text == "notchlc" || text == "nclc") return std::string("notchlc");
    if (text == "dxv" || text.starts_with("dxv") || text.starts_with("dxd") || text.starts_with("ycg")) {
        return std::string("dxv");
    }
    return text;
}

std::optional<bool> prores_alpha_hint_from_codec_hint(const std::string& hint) {
    const std::string text = common::ascii_lowercase(common::trim_unicode_whitespace(hint));
    if (text == "ap4h" || text == "ap4x" || text == "prores4444" || text == "prores_4444" || text == "prores4444xq" ||
        text == "prores_4444xq") {
        return true;
    }
    return std::nullopt;
}

bool is_prores_codec_name(const std::string& normalised_hint) {
    const std::string text = common::ascii_lowercase(common::trim_unicode_whitespace(normalised_hint));
    return text.starts_with("prores") || text == "apco" || text == "apcs" || text == "apcn" || text == "apch" ||
           text == "ap4h" || text == "ap4x" || text == "aprn" || text == "aprh";
}

std::optional<DxvStreamHint> DxvStreamHint::from_optional(std::optional<std::uint32_t> width,
                                                          std::optional<std::uint32_t> height, std::optional<double> fps,
                                                          std::optional<double> duration) {
    if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
    DxvStreamHint hint;
    hint.width = *width;
    hint.height = *height;
    hint.fps = fps && std::isfinite(*fps) && *fps > 0.0 ? *fps : 30.0;
    hint.duration = duration && std::isfinite(*duration) && *duration >= 0.0 ? *duration : 0.0;
    return hint;
}

common::Result<std::filesystem::path> resolve_media_library_path(const std::filesystem::path& root,
                                                                 const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path canonical_root = std::filesystem::weakly_canonical(root, error);
    if (error) return common::fail("Failed to resolve the media library folder: " + error.message());
    const std::filesystem::path candidate = path.is_absolute() ? path : canonical_root / path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(candidate, error);
    if (error) return common::fail("Failed to resolve video path '" + path.string() + "': " + error.message());
    auto root_it = canonical_root.begin();
    auto path_it = resolved.begin();
    for (; root_it != canonical_root.end(); ++root_it, ++path_it) {
        if (root_it->empty()) continue;  // trailing separator of the root
        if (path_it == resolved.end() || *path_it != *root_it) {
            return common::fail("Failed to load video: '" + path.string() + "' is outside the media library");
        }
    }
    return resolved;
}

VideoDecoderFactory default_video_decoder_factory(std::shared_ptr<platform::audio::AudioPipelinePort> pipeline,
                                                  DecoderThreads& threads, const VideoSwitches& switches,
                                                  bool planar_yuv_accepted) {
    VideoDecoderFactory factory;
    factory.switches = switches;
    // The decoders' threads may end after the factory is gone, so they share it.
    auto output_format = std::make_shared<VideoOutputFormat>(switches, planar_yuv_accepted);
    factory.avfoundation = [pipeline, &threads, switches, output_format](const std::filesystem::path& path, std::optional<std::string> codec_hint,
                                      std::optional<bool> alpha_hint,
                                      std::string audio_source_key) -> common::Result<VideoDecoderBackend> {
        auto decoder = MetalVideoDecoder::new_with_hints(threads, path, std::move(codec_hint), alpha_hint,
                                                         std::move(audio_source_key), pipeline, switches,
                                                         output_format);
        if (!decoder) return common::fail(decoder.error());
        return VideoDecoderBackend::av_foundation(std::move(*decoder));
    };
    factory.ffmpeg = [](const std::filesystem::path&) -> common::Result<VideoDecoderBackend> {
        return common::fail("FFmpeg process decoder not available");
    };
    factory.dxv = [](const std::filesystem::path&, std::optional<DxvStreamHint>,
                     std::string) -> common::Result<VideoDecoderBackend> {
        return common::fail("DXV decoder not available");
    };
    return factory;
}

bool is_video_dxv_source(const LoadedVideos& loaded, const std::string& clip_id) {
    auto found = loaded.videos.find(clip_id);
    return found != loaded.videos.end() && found->second.is_dxv_source();
}

common::Result<void> load_video_with_probe_hint(LoadedVideos& loaded, const VideoDecoderFactory& factory,
                                                const VideoLoadRequest& request,
                                                const std::optional<std::filesystem::path>& media_root) {
    const std::string path_text = request.path.string();
    if (loaded.videos.contains(request.clip_id)) {
        common::log_debug("[VideoLoad] Reusing already loaded decoder id='" + request.clip_id + "' path='" + path_text + "'");
        return {};
    }
    std::filesystem::path path = request.path;
    if (media_root) {
        auto resolved = resolve_media_library_path(*media_root, request.path);
        if (!resolved) return common::fail(resolved.error());
        path = std::move(*resolved);
    }
    const std::optional<DxvStreamHint> stream_hint =
        DxvStreamHint::from_optional(request.width, request.height, request.fps, request.duration);
    const std::optional<std::string> hint = normalize_video_codec_hint(request.codec_hint);
    const std::optional<bool> alpha_hint =
        request.prores_alpha_hint ? request.prores_alpha_hint
                                  : (hint ? prores_alpha_hint_from_codec_hint(*hint) : std::nullopt);
    const std::string audio_source_key = "video:" + request.clip_id;

    const VideoSwitches& switches = factory.switches;
    const bool force = switches.dxv_force_mvp;
    const bool gpu_flag = switches.dxv_gpu_requested;
    const bool decoder_setting = switches.dxv_decoder_setting;
    const bool no_cpu_fallback = switches.dxv_no_cpu_fallback;
    std::string file_name;
    if (auto name = request.path.filename().string(); common::is_valid_utf8(name)) file_name = common::ascii_lowercase(name);
    const bool dxv_route =
        (hint && *hint == "dxv") || (!hint && (force || gpu_flag || decoder_setting || file_name.find("dxv") != std::string::npos));

    std::uint64_t active_ultra = 0;
    for (const auto& [id, backend] : loaded.videos) {
        if (backend.kind() == VideoDecoderBackend::Kind::AvFoundation && backend.is_prores_source() &&
            pixel_product(backend.width(), backend.height()) >= kUltraPixels) {
            ++active_ultra;
        }
    }
    const std::uint64_t limit = switches.prores_overflow_limit;
    const bool overflow_route = !dxv_route && switches.prores_overflow_ffmpeg && hint &&
                                is_prores_codec_name(*hint) && stream_hint &&
                                pixel_product(stream_hint->width, stream_hint->height) >= kUltraPixels &&
                                active_ultra >= limit;

    const auto avfoundation = [&]() { return Attempt{factory.avfoundation(path, hint, alpha_hint, audio_source_key), "avfoundation"}; };
    const auto ffmpeg = [&]() { return Attempt{factory.ffmpeg(path), "ffmpeg"}; };

    std::optional<Attempt> outcome;
    if (dxv_route) {
        if (gpu_flag && !force) {
            common::log_info("[VideoLoad] DXV GPU flags detected; forcing dxv-mvp backend selection for '" + path_text + "'");
        }
        if (!hint) common::log_debug("[VideoLoad] Codec hint unavailable for '" + path_text + "'; probing DXV MVP backend directly");
        const auto started = std::chrono::steady_clock::now();
        Attempt dxv{factory.dxv(path, stream_hint, audio_source_key), "dxv-mvp"};
        if (dxv.backend) {
            common::log_info("[VideoLoad] DXV MVP init completed in " +
                             fixed_decimals(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(), 2) +
                             "ms (packet indexing runs async in decoder thread)");
            outcome = std::move(dxv);
        } else if (no_cpu_fallback) {
            return common::fail("DXV MVP backend init failed for '" + path_text + "': " + dxv.backend.error() +
                                " (FFmpeg fallback disabled by DXV default policy; set OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK=0 to "
                                "re-enable FFmpeg fallback)");
        } else {
            common::log_warn("[VideoLoad] DXV MVP backend init failed for '" + path_text + "': " + dxv.backend.error() +
                             "; falling back to FFmpeg backend");
            Attempt fallback = ffmpeg();
            if (!fallback.backend) {
                const std::string ffmpeg_error = fallback.backend.error();
                common::log_warn("[VideoLoad] FFmpeg DXV backend failed for '" + path_text + "': " + ffmpeg_error +
                                 "; falling back to AVFoundation");
                fallback = avfoundation();
                if (!fallback.backend) {
                    return common::fail("DXV load failed for '" + path_text + "': FFmpeg backend error: " + ffmpeg_error +
                                        ". AVFoundation fallback error: " + fallback.backend.error());
                }
            }
            outcome = std::move(fallback);
        }
    } else if (overflow_route) {
        common::log_info("[VideoLoad] ProRes overflow fallback active for '" + path_text +
                         "': active_ultra_prores_avf=" + std::to_string(active_ultra) + " limit=" + std::to_string(limit) +
                         ", backend=ffmpeg");
        Attempt attempt = ffmpeg();
        if (!attempt.backend) {
            const std::string ffmpeg_error = attempt.backend.error();
            common::log_warn("[VideoLoad] ProRes overflow FFmpeg fallback failed for '" + path_text + "': " + ffmpeg_error +
                             "; trying AVFoundation");
            attempt = avfoundation();
            if (!attempt.backend) {
                return common::fail("ProRes overflow fallback failed for '" + path_text + "': FFmpeg error: " + ffmpeg_error +
                                    ". AVFoundation fallback error: " + attempt.backend.error());
            }
        }
        outcome = std::move(attempt);
    } else {
        Attempt attempt = avfoundation();
        if (!attempt.backend) {
            return common::fail("AVFoundation decoder init failed for '" + path_text + "': " + attempt.backend.error() +
                                " (codec_hint='" + hint_text(hint) + "'; FFmpeg fallback currently enabled only for DXV)");
        }
        outcome = std::move(attempt);
    }

    common::log_info("[VideoLoad] id='" + request.clip_id + "' backend='" + outcome->label + "' codec_hint='" +
                     hint_text(hint) + "' path='" + path_text + "'");
    auto inserted = loaded.videos.emplace(request.clip_id, std::move(*outcome->backend)).first;
    if (auto pending = loaded.pending_video_playback_modes.find(request.clip_id);
        pending != loaded.pending_video_playback_modes.end()) {
        const compositor::PlaybackMode mode = pending->second;
        loaded.pending_video_playback_modes.erase(pending);
        inserted->second.set_playback_mode(mode);
        common::log_info("[VideoLoad] Applied deferred playback mode '" + std::string(compositor::to_string(mode)) +
                         "' to '" + request.clip_id + "'");
    }
    if (auto pending = loaded.pending_video_seek_ins.extract(request.clip_id)) {
        inserted->second.set_seek_in(pending.mapped());
    }
    if (auto pending = loaded.pending_video_seek_outs.extract(request.clip_id)) {
        inserted->second.set_seek_out(pending.mapped());
    }
    return {};
}

}  // namespace metal_engine::video
