#include "ipc/dispatcher/layer_source_setup.hpp"

#include <string>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/blocking_work.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/request_queues.hpp"
#include "grid/grid_document.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/media_load_queues.hpp"
#include "settings/screens.hpp"
#include "switcher/switcher.hpp"
#include "timeline/timeline_document.hpp"

namespace ipc::dispatcher {

namespace {

using Source = compositor::LayerSource;

void normalize_screen_source_bus(Source::Screen& screen) {
    if (settings::is_multiviewer_screen_id(screen.source_screen_id)) {
        screen.source_bus = "pgm";
        return;
    }
    const bool preview =
        common::ascii_equals_ignore_case(common::trim_unicode_whitespace(screen.source_bus), "pvw");
    screen.source_bus = preview ? "pvw" : "pgm";
}

std::string load_warning(std::string_view what, std::string_view id, SetupVariant variant, std::string_view cause) {
    std::string line = "[";
    line.append(what);
    line.append("] Failed to load ");
    line.append(what == "Grid" ? "grid '" : "timeline '");
    line.append(id);
    line.append(variant == SetupVariant::patch ? "' on layer.patch: " : "': ");
    line.append(cause);
    return line;
}

void load_grid(const engine::MediaCaches& media, engine::RequestQueues& requests, const std::string& grid_id,
               bool apply_autostart, SetupVariant variant) {
    if (!media.storage) {
        common::log_warn(load_warning("Grid", grid_id, variant, "the media library is not available"));
        return;
    }
    auto document = grid::load_grid_document(*media.storage, grid_id);
    if (!document) {
        common::log_warn(load_warning("Grid", grid_id, variant, document.error()));
        return;
    }
    // The grid's media go ahead of the grid, so they are on their way
    // before it plays.
    enqueue_grid_media_loads(media, requests, *document);
    grid::GridRequest load;
    load.kind = grid::GridRequest::Kind::load;
    load.grid_id = grid_id;
    load.document = std::move(*document);
    load.apply_autostart = apply_autostart;
    requests.grid_requests.push(std::move(load));
}

void load_timeline(const engine::MediaCaches& media, engine::RequestQueues& requests, const std::string& timeline_id,
                   SetupVariant variant) {
    if (!media.storage) {
        common::log_warn(load_warning("Timeline", timeline_id, variant, "the media library is not available"));
        return;
    }
    auto document = timeline::load_timeline_document(*media.storage, timeline_id);
    if (!document) {
        common::log_warn(load_warning("Timeline", timeline_id, variant, document.error()));
        return;
    }
    enqueue_timeline_media_loads(media, requests, *document);
    timeline::TimelineRequest load;
    load.kind = timeline::TimelineRequest::Kind::load;
    load.timeline_id = timeline_id;
    load.document = std::move(*document);
    requests.timeline_requests.push(std::move(load));
}

}  // namespace

void normalize_source(Source& source, SetupVariant variant, const switcher::Switcher& switcher) {
    if (source.get_if<Source::Timer>() != nullptr) {
        if (variant == SetupVariant::add) {
            if (auto existing = switcher.canonical_global_timer_source()) {
                source = std::move(*existing);
            }
        }
        source.get_if<Source::Timer>()->instance_id = std::string(switcher::kGlobalTimerInstanceId);
    }
    if (auto* screen = source.get_if<Source::Screen>()) {
        normalize_screen_source_bus(*screen);
    }
}

void start_timeline_source_setup(const Request& request, const Source& source, std::string_view screen_id,
                                 SetupVariant variant) {
    const auto* timeline_source = source.get_if<Source::Timeline>();
    if (timeline_source == nullptr) {
        return;
    }
    const std::string_view reference = timeline_source->timeline_id;
    // Decided here, so a reference that names nothing costs no job at all.
    if (grid::is_grid_ref(reference)) {
        auto grid_id = grid::normalize_grid_id(grid::grid_id_from_ref(reference));
        if (!grid_id) {
            return;
        }
        const bool apply_autostart = !settings::is_internal_preview_screen_id(screen_id);
        // The parts outlive the request: the engine state owns them and its
        // worker is joined before they go.
        request.blocking_work.post([&media = request.media, &requests = request.requests,
                                    grid_id = std::move(*grid_id), apply_autostart, variant] {
            load_grid(media, requests, grid_id, apply_autostart, variant);
        });
        return;
    }
    auto timeline_id = timeline::normalize_timeline_id(reference);
    if (!timeline_id) {
        return;
    }
    request.blocking_work.post(
        [&media = request.media, &requests = request.requests, timeline_id = std::move(*timeline_id), variant] {
            load_timeline(media, requests, timeline_id, variant);
        });
}

void start_pixelhue_auto_apply(const Source& source, switcher::BusType bus, SetupVariant variant) {
    const auto* pixelhue = source.get_if<Source::Pixelhue>();
    if (pixelhue == nullptr) {
        return;
    }
    const std::string_view host = common::trim_unicode_whitespace(pixelhue->host);
    if (host.empty() || common::trim_unicode_whitespace(pixelhue->preset_guid).empty()) {
        return;
    }
    // No PixelHue client is built into this engine yet: the apply fails the
    // way an unreachable processor would, logged and never in the reply.
    std::string line = "[Pixelhue] auto-apply failed on layer ";
    line.append(variant == SetupVariant::patch ? "patch" : "add");
    line.append(" (host='");
    line.append(host);
    line.append("', serial=");
    line.append(std::to_string(pixelhue->preset_serial));
    line.append("): PixelHue control is not available (target region ");
    line.append(bus == switcher::BusType::pvw ? "4" : "2");
    line.append(")");
    common::log_warn(line);
}

}  // namespace ipc::dispatcher
