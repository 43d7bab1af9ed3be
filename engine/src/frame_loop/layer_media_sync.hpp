#pragma once
// Keeps the switcher's layers in line with the media that arrive: each
// layer learns its media's width-to-height ratio and, when new or reshaped,
// a box that fits it; AirPlay frame sizes are cached for the control
// interface and their changes announced.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame_loop/runtime_snapshots.hpp"
#include "ipc/protocol/ipc_event.hpp"

namespace metal_engine {
class MetalEngine;
}

namespace switcher {
class Switcher;
struct Layer;
}

namespace engine {

struct EngineState;

using PixelSize = std::pair<std::uint32_t, std::uint32_t>;
// The media size a layer shows, none while unknown.
using LayerMediaSize = std::function<std::optional<PixelSize>(const switcher::Layer& layer)>;
// A screen's composition width and height.
using ScreenCompositionSize = std::function<PixelSize(const std::string& screen_id)>;

// One pass over every layer of every screen: measured layers get their
// ratio and box, and the events that announce them are returned in order.
std::vector<ipc::IpcEvent> sync_layer_aspect_ratios(switcher::Switcher& switcher,
                                                    const ScreenCompositionSize& composition_size,
                                                    const LayerMediaSize& media_size);

class LayerMediaSync {
public:
    // `loop_start`: the first pass is due on the first tick.
    explicit LayerMediaSync(std::chrono::steady_clock::time_point loop_start);

    // Ratios at most every 300 ms, and only when the switcher is free at
    // once; AirPlay sizes on every tick. Returns this tick's runtime snapshots.
    RuntimeSnapshots run(EngineState& state, metal_engine::MetalEngine& renderer,
                         std::chrono::steady_clock::time_point now);

private:
    std::chrono::steady_clock::time_point last_aspect_sync_;
};

}  // namespace engine
