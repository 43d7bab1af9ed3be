// Video players and still images: each command queues one request for the
// frame loop and answers at once. Playback mode, volume and mute also bring
// the switcher layers that show the clip in line first.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/concat.hpp"
#include "common/text.hpp"
#include "compositor/playback_mode.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/request_queues.hpp"
#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/events.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "json/number_format.hpp"
#include "storage/storage_manager.hpp"

namespace ipc::dispatcher {

namespace {

using Kind = engine::VideoRequest::Kind;

engine::VideoRequest video_request(Kind kind, const std::string& video_id) {
    engine::VideoRequest queued;
    queued.kind = kind;
    queued.video_id = video_id;
    return queued;
}

std::string video_message(std::string_view video_id, std::string_view what) {
    std::string message = "Video '";
    message.append(video_id);
    message.append("' ");
    message.append(what);
    return message;
}

IpcResponse queue_video(const Request& request, engine::VideoRequest queued, std::string_view what) {
    std::string message = video_message(queued.video_id, what);
    request.requests.video_requests.push(std::move(queued));
    return ok(std::move(message));
}

// The shortest text that reads back as the same 32-bit value: 1 for 1.0.
std::string shortest(float value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, written.ptr);
}

std::string_view true_false(bool value) { return value ? "true" : "false"; }

// "Some(2.0)" or "None": how an optional point in time is shown to clients.
std::string optional_seconds(const std::optional<double>& time) {
    if (!time) {
        return "None";
    }
    std::string text = "Some(";
    text.append(json::format_double(*time));
    text.push_back(')');
    return text;
}

// Writes the value into every layer of any screen that shows this video id
// (exactly), then announces each bus where a layer changed, in screen list
// order and program before preview.
void sync_linked_video_layers(const Request& request, const std::string& video_id,
                              const std::function<bool(switcher::Layer&)>& bring_in_line) {
    std::vector<std::pair<std::string, switcher::BusType>> changed;
    {
        auto switcher = request.switching.switcher.write();
        for (const std::string& screen_id : switcher->list_screens()) {
            switcher::Screen* screen = switcher->get_screen(screen_id);
            if (screen == nullptr) {
                continue;
            }
            for (switcher::BusType bus : {switcher::BusType::pgm, switcher::BusType::pvw}) {
                bool bus_changed = false;
                for (switcher::Layer& layer : screen->get_bus(bus).layers) {
                    const auto* video = layer.source.get_if<compositor::LayerSource::Video>();
                    if (video != nullptr && video->video_id == video_id && bring_in_line(layer)) {
                        bus_changed = true;
                    }
                }
                if (bus_changed) {
                    changed.emplace_back(screen_id, bus);
                }
            }
        }
    }
    for (const auto& [screen_id, bus] : changed) {
        send_bus_layers_changed(request.status, screen_id, bus_name(bus));
    }
}

// The path the frame loop will open, or the refusal a client sees.
common::Result<std::string> media_path(const Request& request, std::string_view path) {
    if (!request.media.storage) {
        std::string message = "Media path '";
        message.append(path);
        message.append("' cannot be checked: the media library is not available");
        return common::fail(std::move(message));
    }
    auto resolved = request.media.storage->resolve_media_path(path);
    if (!resolved) {
        return common::fail(std::move(resolved.error()));
    }
    return resolved->string();
}

}  // namespace

IpcResponse handle(const VideoLoad& command, const Request& request) {
    auto path = media_path(request, command.path);
    if (!path) {
        return error(std::move(path.error()));
    }
    engine::VideoRequest queued = video_request(Kind::load, command.video_id);
    queued.path = std::move(*path);
    return queue_video(request, std::move(queued), "load requested");
}

IpcResponse handle(const VideoUnload& command, const Request& request) {
    return queue_video(request, video_request(Kind::unload, command.video_id), "unload requested");
}

IpcResponse handle(const VideoPlay& command, const Request& request) {
    return queue_video(request, video_request(Kind::play, command.video_id), "play requested");
}

IpcResponse handle(const VideoPause& command, const Request& request) {
    return queue_video(request, video_request(Kind::pause, command.video_id), "pause requested");
}

IpcResponse handle(const VideoStop& command, const Request& request) {
    return queue_video(request, video_request(Kind::stop, command.video_id), "stop requested");
}

IpcResponse handle(const VideoSeek& command, const Request& request) {
    engine::VideoRequest queued = video_request(Kind::seek, command.video_id);
    queued.position_seconds = command.time;
    std::string what = "seek to ";
    what.append(common::two_decimals(command.time));
    what.append("s requested");
    return queue_video(request, std::move(queued), what);
}

IpcResponse handle(const VideoSetLoop& command, const Request& request) {
    engine::VideoRequest queued = video_request(Kind::set_loop, command.video_id);
    queued.enabled = command.enabled;
    std::string what = "loop set to ";
    what.append(true_false(command.enabled));
    return queue_video(request, std::move(queued), what);
}

IpcResponse handle(const VideoSetSpeed& command, const Request& request) {
    // NaN is not a speed; it reads as the slowest one rather than reaching a decoder.
    const float speed = std::isnan(command.speed) ? 0.01f : std::clamp(command.speed, 0.01f, 4.0f);
    engine::VideoRequest queued = video_request(Kind::set_speed, command.video_id);
    queued.speed = static_cast<double>(speed);
    std::string what = "speed set to ";
    what.append(shortest(speed));
    what.push_back('x');
    return queue_video(request, std::move(queued), what);
}

IpcResponse handle(const VideoSetVolume& command, const Request& request) {
    const float volume = std::isnan(command.volume) ? 0.0f : std::clamp(command.volume, 0.0f, 1.0f);
    sync_linked_video_layers(request, command.video_id, [&](switcher::Layer& layer) {
        if (std::fabs(layer.effects.audio.volume - volume) <= std::numeric_limits<float>::epsilon()) {
            return false;
        }
        layer.effects.audio.volume = volume;
        return true;
    });
    engine::VideoRequest queued = video_request(Kind::set_volume, command.video_id);
    queued.volume = volume;
    std::string what = "volume set to ";
    what.append(common::two_decimals(volume));
    what.append(" (synced across linked layers)");
    return queue_video(request, std::move(queued), what);
}

IpcResponse handle(const VideoSetMute& command, const Request& request) {
    sync_linked_video_layers(request, command.video_id, [&](switcher::Layer& layer) {
        if (layer.effects.audio.mute == command.mute) {
            return false;
        }
        layer.effects.audio.mute = command.mute;
        return true;
    });
    engine::VideoRequest queued = video_request(Kind::set_mute, command.video_id);
    queued.mute = command.mute;
    std::string what = "mute set to ";
    what.append(true_false(command.mute));
    what.append(" (synced across linked layers)");
    return queue_video(request, std::move(queued), what);
}

IpcResponse handle(const VideoSetPlaybackMode& command, const Request& request) {
    const std::string mode(compositor::to_string(compositor::parse_playback_mode(command.mode)));
    sync_linked_video_layers(request, command.video_id, [&](switcher::Layer& layer) {
        if (layer.video_playback_mode == mode) {
            return false;
        }
        layer.video_playback_mode = mode;
        return true;
    });
    engine::VideoRequest queued = video_request(Kind::set_playback_mode, command.video_id);
    queued.mode = mode;
    std::string message = video_message(command.video_id, "playback mode set to '");
    message.append(mode);
    message.append("' (synced across linked layers)");
    request.requests.video_requests.push(std::move(queued));
    {
        // Written here as well as by the frame loop, so an info query right
        // after this command already shows the new mode.
        auto cache = request.media.video_info_cache.write();
        if (auto entry = cache->find(command.video_id); entry != cache->end()) {
            entry->second.playback_mode = mode;
        }
    }
    return ok(std::move(message));
}

IpcResponse handle(const VideoGetInfo& command, const Request& request) {
    const auto cache = request.media.video_info_cache.read();
    const auto entry = cache->find(command.video_id);
    if (entry == cache->end()) {
        return VideoNotFoundResponse{command.video_id};
    }
    const engine::CachedVideoInfo& info = entry->second;
    return VideoInfoResponse{command.video_id, info.duration_seconds, info.position_seconds, info.playing,
                             info.play_direction, info.playback_mode, info.fps, info.width_px, info.height_px};
}

IpcResponse handle(const VideoSetDirection& command, const Request& request) {
    engine::VideoRequest queued = video_request(Kind::set_direction, command.video_id);
    queued.direction = command.direction;
    return queue_video(request, std::move(queued),
                       command.direction < 0 ? "direction set to backward" : "direction set to forward");
}

IpcResponse handle(const VideoSetSeekIn& command, const Request& request) {
    engine::VideoRequest queued = video_request(Kind::set_seek_in, command.video_id);
    queued.seek_point_seconds = command.time;
    std::string what = "seek in set to ";
    what.append(optional_seconds(command.time));
    return queue_video(request, std::move(queued), what);
}

IpcResponse handle(const VideoSetSeekOut& command, const Request& request) {
    engine::VideoRequest queued = video_request(Kind::set_seek_out, command.video_id);
    queued.seek_point_seconds = command.time;
    std::string what = "seek out set to ";
    what.append(optional_seconds(command.time));
    return queue_video(request, std::move(queued), what);
}

IpcResponse handle(const ImageLoad& command, const Request& request) {
    auto path = media_path(request, command.path);
    if (!path) {
        return error(std::move(path.error()));
    }
    std::string message = "Image '";
    message.append(command.image_id);
    message.append("' loading from '");
    message.append(command.path);
    message.push_back('\'');
    request.requests.image_requests.push(
        engine::ImageRequest{engine::ImageRequest::Kind::load, command.image_id, std::move(*path)});
    return ok(std::move(message));
}

IpcResponse handle(const ImageUnload& command, const Request& request) {
    std::string message = "Image '";
    message.append(command.image_id);
    message.append("' unload requested");
    request.requests.image_requests.push(
        engine::ImageRequest{engine::ImageRequest::Kind::unload, command.image_id, {}});
    return ok(std::move(message));
}

}  // namespace ipc::dispatcher
