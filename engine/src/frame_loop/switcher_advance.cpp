#include "frame_loop/switcher_advance.hpp"

#include <deque>
#include <utility>

#include "common/text.hpp"
#include "engine_state/engine_state.hpp"
#include "frame_loop/switcher_requests.hpp"
#include "grid/document_sources.hpp"
#include "metal_engine/fade_outs.hpp"
#include "metal_engine/metal_engine.hpp"
#include "switcher/switcher.hpp"
#include "timeline/clip_sources.hpp"
#include "timeline/runtime_ids.hpp"

namespace engine {

namespace {

using Source = compositor::LayerSource;

// Positions in the renderer's fading-copy references, by kind of media.
constexpr std::size_t kFadingImages = 1;
constexpr std::size_t kFadingCaptures = 2;

// The timelines and grids still to look into, each visited once however
// often (and however circularly) documents refer to it.
class CaptureWalk {
public:
    void visit(const Source& source) {
        if (const auto* capture = source.get_if<Source::Capture>()) {
            record(*capture, source);
        } else if (const auto* played = source.get_if<Source::Timeline>()) {
            follow(played->timeline_id);
        }
    }

    void visit_documents(const timeline::TimelineRegistry& timelines, const grid::GridRegistry& grids) {
        while (!timeline_queue_.empty() || !grid_queue_.empty()) {
            // Timelines first: a grid slot that plays a timeline puts it back
            // in front of the next grid.
            if (!timeline_queue_.empty()) {
                const std::string id = std::move(timeline_queue_.front());
                timeline_queue_.pop_front();
                if (!visited_timelines_.insert(id).second) {
                    continue;
                }
                if (const timeline::TimelineDocument* document = timelines.timeline_document(id)) {
                    visit_active(timeline::document_sources(*document));
                }
                continue;
            }
            const std::string id = std::move(grid_queue_.front());
            grid_queue_.pop_front();
            if (!visited_grids_.insert(id).second) {
                continue;
            }
            if (const grid::GridDocument* document = grids.grid_document(id)) {
                visit_active(grid::document_sources(*document));
            }
        }
    }

    void add_grid(const std::string& grid_id) { grid_queue_.push_back(grid_id); }
    CaptureSourcesInUse take() { return std::move(found_); }

private:
    void visit_active(const std::vector<grid::DocumentSource>& items) {
        for (const grid::DocumentSource& item : items) {
            if (item.active) {
                visit(item.source);
            }
        }
    }

    void record(const Source::Capture& capture, const Source& source) {
        if (common::trim_unicode_whitespace(capture.capture_id).empty()) {
            return;
        }
        found_.capture_ids_in_use.insert(capture.capture_id);
        auto [kept, inserted] = found_.capture_sources.try_emplace(capture.capture_id, source);
        if (inserted || kept->second.get_if<Source::Capture>()->is_desktop_capture()) {
            return;
        }
        // A desktop capture needs its target and size; a plain device
        // description of the same id must not hide them.
        if (capture.is_desktop_capture()) {
            kept->second = source;
        }
    }

    void follow(const std::string& reference) {
        if (auto grid_id = timeline::timeline_ref_grid_runtime_id(reference)) {
            grid_queue_.push_back(std::move(*grid_id));
        } else if (auto timeline_id = timeline::normalize_timeline_runtime_id(reference)) {
            timeline_queue_.push_back(std::move(*timeline_id));
        }
    }

    CaptureSourcesInUse found_;
    std::deque<std::string> timeline_queue_;
    std::deque<std::string> grid_queue_;
    std::set<std::string> visited_timelines_;
    std::set<std::string> visited_grids_;
};

}  // namespace

void apply_pdf_page_work(EngineState& state, metal_engine::MetalEngine& renderer, PdfPageWork work,
                         std::chrono::steady_clock::time_point now) {
    std::set<std::string> loaded;
    for (const auto& [image_id, path] : work.image_loads) {
        if (!loaded.insert(image_id).second) {
            continue;
        }
        // A failed load is retried by a later page turn; the layer keeps
        // its old page meanwhile.
        (void)renderer.load_image(image_id, path, now);
    }
    for (const PageFadeSnapshot& snapshot : work.fade_snapshots) {
        metal_engine::trigger_layer_fadeout_snapshot(render_state(renderer), snapshot.screen_id, snapshot.bus,
                                                     snapshot.layer, snapshot.fade_seconds, now);
    }
    if (!work.image_unload_candidates.empty()) {
        std::set<std::string> shown = metal_engine::get_active_fadeout_media_refs(render_state(renderer))[kFadingImages];
        {
            const auto switcher = state.switching.switcher.read();
            for (const std::string& screen_id : switcher->list_screens()) {
                const switcher::Screen* screen = switcher->get_screen(screen_id);
                if (screen == nullptr) {
                    continue;
                }
                for (const switcher::BusType bus : {switcher::BusType::pgm, switcher::BusType::pvw}) {
                    for (const switcher::Layer& layer : screen->get_bus(bus).layers) {
                        if (const auto* image = layer.source.get_if<Source::Image>()) {
                            shown.insert(image->image_id);
                        }
                    }
                }
            }
        }
        std::set<std::string> seen;
        for (const std::string& image_id : work.image_unload_candidates) {
            if (seen.insert(image_id).second && !shown.contains(image_id)) {
                renderer.unload_image(image_id);
            }
        }
    }
    for (ipc::IpcEvent& event : work.events) {
        // No subscriber is no failure: nobody is listening.
        state.status.event_tx.send(std::move(event));
    }
}

CaptureSourcesInUse collect_capture_sources_in_use(const switcher::Switcher& switcher,
                                                   const TimelinesAndGrids& playback,
                                                   const std::set<std::string>& fading_capture_ids) {
    CaptureWalk walk;
    for (const std::string& screen_id : switcher.list_screens()) {
        const switcher::Screen* screen = switcher.get_screen(screen_id);
        if (screen == nullptr) {
            continue;
        }
        for (const switcher::BusType bus : {switcher::BusType::pgm, switcher::BusType::pvw}) {
            for (const switcher::Layer& layer : screen->get_bus(bus).layers) {
                walk.visit(layer.source);
            }
        }
    }
    {
        const auto timelines = playback.timelines.read();
        const auto grids = playback.grids.read();
        const auto running_grids = playback.active_grid_runtimes.read();
        for (const std::string& grid_id : *running_grids) {
            walk.add_grid(grid_id);
        }
        walk.visit_documents(*timelines, *grids);
    }
    CaptureSourcesInUse found = walk.take();
    found.capture_ids_in_use.insert(fading_capture_ids.begin(), fading_capture_ids.end());
    return found;
}

CaptureSourcesInUse advance_switcher_and_preload(EngineState& state, metal_engine::MetalEngine& renderer,
                                                 std::chrono::steady_clock::time_point tick_start) {
    advance_switcher(state.switching, tick_start);
    // Page intervals run on the real clock, from the moment the
    // transitions have moved.
    const auto switch_time = std::chrono::steady_clock::now();
    apply_pdf_page_work(state, renderer, run_pdf_auto_advance(state, switch_time), switch_time);
    const std::set<std::string> fading_captures =
        metal_engine::get_active_fadeout_media_refs(render_state(renderer))[kFadingCaptures];
    const auto switcher = state.switching.switcher.read();
    return collect_capture_sources_in_use(*switcher, state.playback, fading_captures);
}

}  // namespace engine
