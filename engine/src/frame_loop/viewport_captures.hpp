#pragma once
// The tick's viewport capture stage: the captures the dispatcher queued are
// read back from the bus's screen-source texture (black while the bus fades
// to black, the held picture while it is frozen) and handed to the PNG
// writer. A capture whose bus has no texture
// yet waits for a later tick, but not for ever: a bus nobody renders would
// keep it, and its screen's render demand, alive for good.
#include <chrono>
#include <string>
#include <unordered_map>

#include "common/broadcast.hpp"
#include "frame_loop/capture_saver.hpp"
#include "screen_assembly/async_blit.hpp"

namespace metal_engine {
class MetalEngine;
}

namespace engine {

struct EngineState;

class ViewportCaptureStage {
public:
    static constexpr std::chrono::seconds kGiveUpAfter{10};

    explicit ViewportCaptureStage(common::Broadcast<ipc::IpcEvent> events);

    // `sources`: the screen-source textures of this tick, by "{screen}:{bus}".
    void run(EngineState& state, metal_engine::MetalEngine& renderer, const screen_assembly::BlitTextureCache& sources,
             std::chrono::steady_clock::time_point now);

private:
    // Keeps a copy of each frozen bus from the tick its freeze is first seen.
    void hold_frozen_buses(EngineState& state, metal_engine::MetalEngine& renderer,
                           const screen_assembly::BlitTextureCache& sources);

    common::Broadcast<ipc::IpcEvent> events_;
    CaptureSaver saver_;
    screen_assembly::BlitTextureCache black_textures_;
    screen_assembly::BlitTextureCache frozen_textures_;
    // Output path → the tick at which its capture was first found waiting.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> waiting_since_;
};

}  // namespace engine
