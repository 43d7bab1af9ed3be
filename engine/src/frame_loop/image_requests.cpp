#include "frame_loop/image_requests.hpp"

#include "common/logging.hpp"
#include "engine_state/engine_state.hpp"
#include "metal_engine/metal_engine.hpp"

namespace engine {

void apply_image_requests(EngineState& state, metal_engine::MetalEngine& renderer,
                          std::chrono::steady_clock::time_point now) {
    // Producers wait for the batch, so no request lands half-way through it.
    state.requests.image_requests.with_items([&](std::vector<ImageRequest>& queued) {
        for (const ImageRequest& request : queued) {
            if (request.kind == ImageRequest::Kind::unload) {
                common::log_info("[Image] Unloading image: " + request.image_id);
                renderer.unload_image(request.image_id);
                continue;
            }
            common::log_info("[Image] Queueing image decode: " + request.image_id + " from path: " + request.path);
            if (auto queued_decode = renderer.load_image(request.image_id, request.path, now); queued_decode) {
                common::log_info("[Image] ✅ Decode queued: " + request.image_id);
            } else {
                common::log_error("[Image] ❌ ERROR: Failed to load image " + request.image_id + ": " +
                                  queued_decode.error());
            }
        }
        queued.clear();
    });
}

}  // namespace engine
