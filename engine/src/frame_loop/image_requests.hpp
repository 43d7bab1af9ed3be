#pragma once
// The image requests of a tick, applied in queue order while the queue's
// lock is held: loads queue a decode on the renderer's workers, unloads drop
// the picture. The upload happens later, in a render.
#include <chrono>

namespace metal_engine {
class MetalEngine;
}

namespace engine {

struct EngineState;

void apply_image_requests(EngineState& state, metal_engine::MetalEngine& renderer,
                          std::chrono::steady_clock::time_point now);

}  // namespace engine
