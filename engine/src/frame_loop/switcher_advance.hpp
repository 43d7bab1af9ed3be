#pragma once
// Right after the switcher requests of a tick: every screen's transition
// moves one step, PDF layers turn their pages, the page images they need
// are loaded and those nobody shows any more released, and the capture
// sources that the screens need are worked out, looking through the
// timelines and grids they show down to their clips and slots.
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "compositor/layer_source.hpp"
#include "frame_loop/pdf_auto_advance.hpp"

namespace metal_engine {
class MetalEngine;
}
namespace switcher {
struct Switcher;
}

namespace engine {

struct EngineState;
struct TimelinesAndGrids;

struct CaptureSourcesInUse {
    std::set<std::string> capture_ids_in_use;
    // One source per id: a desktop-capture description found anywhere wins
    // over a plain device capture, else the first found stays.
    std::map<std::string, compositor::LayerSource> capture_sources;
};

// Loads (each image id once), fade snapshots, unloads of images no layer
// and no fading copy shows, then the events. `now` is the frame loop's clock.
void apply_pdf_page_work(EngineState& state, metal_engine::MetalEngine& renderer, PdfPageWork work,
                         std::chrono::steady_clock::time_point now);

// The caller holds the switcher's lock; the timeline registry, grid registry
// and running grid ids are read-locked, in that order, for the walk.
// `fading_capture_ids` are the captures that fading-out copies still show.
CaptureSourcesInUse collect_capture_sources_in_use(const switcher::Switcher& switcher,
                                                   const TimelinesAndGrids& playback,
                                                   const std::set<std::string>& fading_capture_ids);

// The whole stage at `tick_start`, the tick's frame time.
CaptureSourcesInUse advance_switcher_and_preload(EngineState& state, metal_engine::MetalEngine& renderer,
                                                 std::chrono::steady_clock::time_point tick_start);

}  // namespace engine
