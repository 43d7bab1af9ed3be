#pragma once
// PDF layers that turn their pages on their own: each tick, the layers
// whose interval has run out get the next page. The stage only fills lists;
// the switcher advance applies them (loads, fade snapshots, unloads, events).
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "ipc/protocol/ipc_event.hpp"
#include "metal_engine/layer.hpp"

namespace engine {

struct EngineState;

struct PageFadeSnapshot {
    std::string screen_id;
    std::string bus;  // "pgm" or "pvw"
    metal_engine::Layer layer;
    float fade_seconds = 0.0f;
};

struct PdfPageWork {
    std::vector<std::pair<std::string, std::string>> image_loads;  // (image id, file path)
    std::vector<std::string> image_unload_candidates;
    std::vector<PageFadeSnapshot> fade_snapshots;
    std::vector<ipc::IpcEvent> events;
};

// `switch_time` is the instant the intervals are measured against. PDF
// layers carry no auto-advance settings in this engine yet, so no page is
// due and the lists stay empty.
PdfPageWork run_pdf_auto_advance(EngineState& state, std::chrono::steady_clock::time_point switch_time);

}  // namespace engine
