// "layer.remove": a layer leaves its bus at once, under the switcher's write
// lock, and what only that layer kept alive is released: its clip, capture
// device, timeline or grid document are unloaded by the frame loop's next
// tick, and its NDI, Syphon or display-link receiver is dropped at once, but
// only when no layer left on any screen still uses them and, for media and
// documents, no running grid's slot does.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/request_queues.hpp"
#include "engine_state/shader_input_media.hpp"
#include "engine_state/switcher_state.hpp"
#include "grid/grid_document.hpp"
#include "ipc/dispatcher/events.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/layer_media_refs.hpp"
#include "ipc/dispatcher/layer_releases.hpp"
#include "ipc/dispatcher/media_ids.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "timeline/timeline_document.hpp"

namespace ipc::dispatcher {

namespace {

namespace src = compositor::source_kinds;

bool any_remaining_layer(const switcher::Switcher& switcher, const std::function<bool(const switcher::Layer&)>& uses) {
    for (const std::string& id : switcher.list_screens()) {
        const switcher::Screen* screen = switcher.get_screen(id);
        if (screen == nullptr) {
            continue;
        }
        for (const switcher::BusType bus : {switcher::BusType::pgm, switcher::BusType::pvw}) {
            for (const switcher::Layer& layer : screen->get_bus(bus).layers) {
                if (uses(layer)) {
                    return true;
                }
            }
        }
    }
    return false;
}

template <class Kind, class Same>
bool still_used(const switcher::Switcher& switcher, Same same) {
    return any_remaining_layer(switcher, [&](const switcher::Layer& layer) {
        const Kind* kind = layer.source.template get_if<Kind>();
        return kind != nullptr && same(*kind);
    });
}

// Decided after the switcher's lock is released: whether a shader input
// still names the clip takes a library look-up per input value.
void release_video(const Request& request, const ActiveGridRuntimeRefs& grids,
                   const engine::LayerMediaReferenceSnapshot& shader_media,
                   const LayerMediaReferenceSnapshot& references, const src::Video& video) {
    const auto video_id = normalize_media_id(video.video_id);
    if (!video_id || grids.video_ids.contains(*video_id)) {
        return;
    }
    // Another layer, a clip or slot of a document a layer plays, or a shader
    // input still uses it.
    if (is_media_id_referenced(references, *video_id) || engine::is_media_id_referenced(shader_media, video.video_id)) {
        return;
    }
    engine::VideoRequest unload;
    unload.kind = engine::VideoRequest::Kind::unload;
    unload.video_id = video.video_id;
    request.requests.video_requests.push(std::move(unload));
}

void release_capture(const Request& request, const switcher::Switcher& switcher, const LayerRemove& command,
                     const src::Capture& capture) {
    const bool used = still_used<src::Capture>(switcher, [&](const src::Capture& other) {
        return other.capture_id == capture.capture_id;
    });
    std::string line = used ? "[LayerRemove] capture source removed but still referenced elsewhere: screen='"
                            : "[LayerRemove] capture source removed: screen='";
    line += command.screen_id;
    line += "' bus='";
    line += command.bus;
    line += "' layer='";
    line += command.layer_id;
    line += "' capture_id='";
    line += capture.capture_id;
    line += used ? "'" : "' (queue stop)";
    common::log_info(line);
    if (!used) {
        request.requests.capture_requests.push(
            engine::CaptureRequest{engine::CaptureRequest::Kind::stop, capture.capture_id, {}});
    }
}

void release_document(const Request& request, const switcher::Switcher& switcher, const ActiveGridRuntimeRefs& grids,
                      const src::Timeline& timeline) {
    if (grid::is_grid_ref(timeline.timeline_id)) {
        const auto grid_id = grid::normalize_grid_id(grid::grid_id_from_ref(timeline.timeline_id));
        if (!grid_id || grids.grid_ids.contains(*grid_id) || still_used<src::Timeline>(switcher, [&](const src::Timeline& other) {
                return grid::is_grid_ref(other.timeline_id) &&
                       grid::normalize_grid_id(grid::grid_id_from_ref(other.timeline_id)) == grid_id;
            })) {
            return;
        }
        grid::GridRequest unload;
        unload.kind = grid::GridRequest::Kind::unload;
        unload.grid_id = *grid_id;
        request.requests.grid_requests.push(std::move(unload));
        return;
    }
    const auto timeline_id = timeline::normalize_timeline_id(timeline.timeline_id);
    if (!timeline_id || grids.timeline_ids.contains(*timeline_id) || still_used<src::Timeline>(switcher, [&](const src::Timeline& other) {
            return !grid::is_grid_ref(other.timeline_id) &&
                   timeline::normalize_timeline_id(other.timeline_id) == timeline_id;
        })) {
        return;
    }
    timeline::TimelineRequest unload;
    unload.kind = timeline::TimelineRequest::Kind::unload;
    unload.timeline_id = *timeline_id;
    request.requests.timeline_requests.push(std::move(unload));
}

// A live receiver belongs to the layer id its source names; it goes when no
// layer left shows that same input.
template <class Kind>
void release_live_layer(const Request& request, const switcher::Switcher& switcher, LiveLayerKind kind,
                        const Kind& live) {
    if (!still_used<Kind>(switcher, [&](const Kind& other) { return other.layer_id == live.layer_id; })) {
        request.releases.remove_live_layer(kind, live.layer_id);
    }
}

}  // namespace

IpcResponse handle(const LayerRemove& command, const Request& request) {
    if (auto refused = refuse_layer_bus(command.screen_id, command.bus, std::nullopt)) {
        return std::move(*refused);
    }
    const switcher::BusType bus = *parse_bus(command.bus);
    // Before the switcher's lock: the grids have their own.
    const ActiveGridRuntimeRefs grids = request.releases.collect_active_grid_runtime_refs();

    std::optional<src::Video> removed_video;
    engine::LayerMediaReferenceSnapshot shader_media;
    LayerMediaCandidates candidates;
    {
        auto switcher = request.switching.switcher.write();
        const std::optional<compositor::LayerSource> removed =
            switcher->remove_layer(command.screen_id, bus, command.layer_id);
        if (!removed) {
            std::string message = "Layer ";
            message += command.layer_id;
            message += " not found";
            return error(std::move(message));
        }
        shader_media = engine::reconcile_shader_input_media_lifecycle_with_switcher(request.media, *switcher);
        if (const auto* video = removed->get_if<src::Video>()) {
            removed_video = *video;
            // Only gathered here; the library is read once the lock is free.
            candidates = collect_layer_media_candidates(request.playback, *switcher);
        } else if (const auto* capture = removed->get_if<src::Capture>()) {
            release_capture(request, *switcher, command, *capture);
        } else if (const auto* timeline = removed->get_if<src::Timeline>()) {
            release_document(request, *switcher, grids, *timeline);
        } else if (const auto* ndi = removed->get_if<src::Ndi>()) {
            release_live_layer(request, *switcher, LiveLayerKind::ndi, *ndi);
        } else if (const auto* syphon = removed->get_if<src::Syphon>()) {
            release_live_layer(request, *switcher, LiveLayerKind::syphon, *syphon);
        } else if (const auto* display = removed->get_if<src::OrvaneDisplay>()) {
            release_live_layer(request, *switcher, LiveLayerKind::orvane_display, *display);
        }
        send_bus_layers_changed(request.status, command.screen_id, command.bus);
        const std::array<std::string, 1> touched{command.screen_id};
        persist_multiviewer_screens_from_switcher(request.persisted, *switcher, touched, "layer.remove");
    }
    if (removed_video) {
        const LayerMediaReferenceSnapshot references =
            classify_layer_media_candidates(request.media.storage.get(), std::move(candidates));
        release_video(request, grids, shader_media, references, *removed_video);
    }
    std::string message = "Layer ";
    message += command.layer_id;
    message += " removed";
    return ok(std::move(message));
}

}  // namespace ipc::dispatcher
