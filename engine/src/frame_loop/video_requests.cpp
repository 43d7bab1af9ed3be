#include "frame_loop/video_requests.hpp"

#include "common/concat.hpp"
#include "common/logging.hpp"
#include "compositor/playback_mode.hpp"
#include "engine_state/engine_state.hpp"
#include "frame_loop/frame_loop.hpp"
#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/screen_layers.hpp"

namespace engine {

namespace {

std::string video_line(std::string_view prefix, const std::string& video_id) {
    std::string line(prefix);
    line += video_id;
    return line;
}

// "[macOS] Setting {what} for video {id}", written by the late drain only.
void log_setting(bool late, std::string what, const std::string& video_id) {
    if (!late) {
        return;
    }
    std::string line = "[macOS] Setting ";
    line += what;
    line += " for video ";
    line += video_id;
    common::log_debug(line);
}

void cache_video_info(EngineState& state, const std::string& video_id, const CachedVideoInfo& info) {
    (*state.media.video_info_cache.write())[video_id] = info;
}

}  // namespace

VideoRequestStage::VideoRequestStage(LoopMedia& media, std::unique_ptr<CodecProbePool> probes,
                                     metal_engine::MetalEngine* renderer)
    : media_(media), probes_(std::move(probes)), renderer_(renderer) {}

void VideoRequestStage::apply_still_image_load(EngineState& state, const VideoRequest& request, Drain drain) {
    // Still images need no codec probe; they decode on the renderer's workers.
    const bool late = drain == Drain::late;
    if (late) {
        common::log_info("[macOS] Queueing image decode: " + request.video_id + " from " + request.path);
    }
    auto queued = renderer_ != nullptr
                      ? renderer_->load_image(request.video_id, request.path, std::chrono::steady_clock::now())
                      : common::Result<void>(common::fail("No still-image decode workers are available"));
    if (!late) {
        return;
    }
    if (!queued) {
        common::log_error("[macOS] Failed to load image " + request.video_id + ": " + queued.error());
        return;
    }
    common::log_info("[macOS] Image decode queued: " + request.video_id);
    const auto size = renderer_->get_media_dimensions(request.video_id);
    if (!size) {
        return;
    }
    CachedVideoInfo info;
    info.width_px = size->first;
    info.height_px = size->second;
    cache_video_info(state, request.video_id, info);
    common::log_info("[macOS] Image info cached: " + std::to_string(size->first) + "x" + std::to_string(size->second));
}

void VideoRequestStage::receive_probe_results() {
    if (!probes_) {
        return;
    }
    while (auto result = probes_->try_receive()) {
        auto& [path, probe] = *result;
        probes_pending_.erase(path);
        std::string line = "[VideoLoad] Async codec probe ";
        if (probe.codec_hint) {
            line += "resolved hint='";
            line += *probe.codec_hint;
            line += "' for '";
        } else {
            line += "produced no hint for '";
        }
        line += path;
        line += '\'';
        common::log_debug(line);
        probe_hints_[path] = std::move(probe);
    }
}

void VideoRequestStage::early_drain(EngineState& state, LoopMedia::Clock::time_point now) {
    // In place: producers that append meanwhile wait for the batch, and the
    // loads handed back stay ahead of anything queued after them.
    state.requests.video_requests.with_items([&](std::vector<VideoRequest>& queued) {
        std::vector<VideoRequest> taken;
        taken.swap(queued);
        std::vector<VideoRequest> handed_back;
        for (const VideoRequest& request : taken) {
            // Opening media can take a while per clip; once the engine is
            // quitting the rest stays queued, unapplied.
            if (any_shutdown_requested(state)) {
                handed_back.push_back(request);
                continue;
            }
            apply(state, request, Drain::early, now, handed_back);
        }
        queued = std::move(handed_back);
    });
}

void VideoRequestStage::late_drain(EngineState& state, LoopMedia::Clock::time_point now) {
    std::vector<VideoRequest> handed_back;
    for (const VideoRequest& request : state.requests.video_requests.take_all()) {
        apply(state, request, Drain::late, now, handed_back);
    }
    state.requests.video_requests.requeue(std::move(handed_back));
}

void VideoRequestStage::apply_load(EngineState& state, const VideoRequest& request, Drain drain,
                                   LoopMedia::Clock::time_point now, std::vector<VideoRequest>& handed_back) {
    if (screen_assembly::is_still_image_media_path(request.path)) {
        apply_still_image_load(state, request, drain);
        return;
    }
    const auto hint = probe_hints_.find(request.path);
    if (hint == probe_hints_.end()) {
        if (!probes_pending_.contains(request.path)) {
            if (probes_ && probes_->submit(request.path)) {
                probes_pending_.insert(request.path);
            } else {
                std::string line = "[VideoLoad] Failed to spawn async codec probe for '";
                line += request.path;
                line += "': probe pool is full; loading without hint";
                common::log_warn(line);
                probe_hints_[request.path] = VideoLoadProbe{};
            }
        }
        handed_back.push_back(request);
        return;
    }
    const VideoLoadProbe probe = hint->second;
    if (drain == Drain::late) {
        std::string line = "[macOS] Loading video: ";
        line += request.video_id;
        line += " from ";
        line += request.path;
        common::log_info(line);
    }
    auto loaded = media_.load_video_with_probe_hint(request.video_id, request.path, probe);
    if (!loaded) {
        if (drain == Drain::late) {
            std::string line = "[macOS] Failed to load video ";
            line += request.video_id;
            line += ": ";
            line += loaded.error();
            common::log_error(line);
        }
        return;
    }
    const auto info = media_.get_video_info(request.video_id);
    if (drain == Drain::early) {
        if (info) {
            cache_video_info(state, request.video_id, *info);
        }
        media_.play_video(request.video_id, now);
        return;
    }
    common::log_info(video_line("[macOS] Video loaded successfully: ", request.video_id));
    if (info) {
        cache_video_info(state, request.video_id, *info);
        std::string line = "[macOS] Video info cached: duration=";
        line += common::two_decimals(info->duration_seconds);
        line += "s, ";
        line += std::to_string(info->width_px);
        line += 'x';
        line += std::to_string(info->height_px);
        common::log_info(line);
    }
}

void VideoRequestStage::apply(EngineState& state, const VideoRequest& request, Drain drain,
                              LoopMedia::Clock::time_point now, std::vector<VideoRequest>& handed_back) {
    const bool late = drain == Drain::late;
    const std::string& id = request.video_id;
    using Kind = VideoRequest::Kind;
    switch (request.kind) {
    case Kind::load:
        apply_load(state, request, drain, now, handed_back);
        return;
    case Kind::unload:
        // A clip, or when no clip has the id, a still image; a clip goes at once.
        media_.unload_media(id);
        if (late) common::log_debug(video_line("[macOS] Unloading video: ", id));
        media_.unload_video(id);
        if (late) common::log_debug(video_line("[macOS] Video unloaded (cache will be cleaned up automatically): ", id));
        return;
    case Kind::play:
        if (late) {
            common::log_debug(video_line("[macOS] Playing video: ", id));
        } else {
            std::string line = "[VideoRequest] Playing video '";
            line += id;
            line += '\'';
            common::log_debug(line);
        }
        media_.play_video(id, now);
        return;
    case Kind::pause:
        if (late) common::log_debug(video_line("[macOS] Pausing video: ", id));
        media_.pause_video(id);
        return;
    case Kind::stop:
        if (late) common::log_debug(video_line("[macOS] Stopping video: ", id));
        media_.pause_video(id);
        media_.seek_video(id, 0.0, now);
        return;
    case Kind::seek: {
        std::string line;
        if (late) {
            line = "[macOS] Seeking video ";
            line += id;
            line += " to ";
        } else {
            line = "[VideoRequest] Seeking video '";
            line += id;
            line += "' to time ";
        }
        line += common::two_decimals(request.position_seconds);
        line += 's';
        common::log_debug(line);
        media_.seek_video(id, request.position_seconds, now);
        return;
    }
    case Kind::set_loop:
        log_setting(late, request.enabled ? "loop enabled" : "loop disabled", id);
        media_.set_video_loop(id, request.enabled);
        return;
    case Kind::set_speed:
        log_setting(late, std::string("speed ").append(common::two_decimals(request.speed)).append("x"), id);
        media_.set_video_speed(id, static_cast<float>(request.speed));
        return;
    case Kind::set_volume:
        log_setting(late, std::string("volume ").append(common::two_decimals(request.volume)), id);
        media_.set_video_volume(id, request.volume);
        return;
    case Kind::set_mute:
        log_setting(late, request.mute ? "mute true" : "mute false", id);
        media_.set_video_mute(id, request.mute);
        return;
    case Kind::set_direction:
        log_setting(late, request.direction < 0 ? "direction backward" : "direction forward", id);
        media_.set_video_direction(id, request.direction, now);
        return;
    case Kind::set_playback_mode: {
        const compositor::PlaybackMode mode = compositor::parse_playback_mode(request.mode);
        if (late) {
            std::string line = "[macOS] Setting playback mode '";
            line += compositor::to_string(mode);
            line += "' for video ";
            line += id;
            common::log_debug(line);
        }
        media_.set_video_playback_mode(id, mode);
        auto cache = state.media.video_info_cache.write();
        if (auto entry = cache->find(id); entry != cache->end()) {
            entry->second.playback_mode = compositor::to_string(mode);
        }
        return;
    }
    case Kind::set_seek_in:
    case Kind::set_seek_out: {
        const bool seek_in = request.kind == Kind::set_seek_in;
        if (late) {
            std::string line;
            if (request.seek_point_seconds) {
                line = seek_in ? "[macOS] Setting seek-in to " : "[macOS] Setting seek-out to ";
                line += common::two_decimals(*request.seek_point_seconds);
                line += "s for video ";
            } else {
                line = seek_in ? "[macOS] Clearing seek-in for video " : "[macOS] Clearing seek-out for video ";
            }
            line += id;
            common::log_debug(line);
        }
        if (seek_in) {
            media_.set_video_seek_in(id, request.seek_point_seconds);
        } else {
            media_.set_video_seek_out(id, request.seek_point_seconds);
        }
        return;
    }
    }
}

}  // namespace engine
