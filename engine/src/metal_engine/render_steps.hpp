#pragma once
// Steps of the frame render pass that live in their own files.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "metal_engine/compositor_layer.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

struct RenderState;

// One bus's finished entry list, with the layer id of each entry.
struct BusEntries {
    std::vector<CompositorLayer> entries;
    std::vector<std::string> names;
};

// Mixes the programme and preview while a transition runs (whole compositions,
// or entry by entry when a layer has its own style or layers move) and returns
// the frame's output texture. `effect_time_sec` is the frame's animation time.
common::Result<platform::gpu::TexturePtr> draw_transition_mix(RenderState& engine, const BusEntries& pgm, const BusEntries& pvw,
                                                    const std::vector<Layer>& pgm_layers,
                                                    const std::vector<Layer>& pvw_layers, float effect_time_sec);

// The per-layer mix's entry list (exposed for its ordering and layer-move rules).
std::vector<CompositorLayer> per_layer_mix_entries(const BusEntries& pgm, const BusEntries& pvw,
                                                   const std::vector<Layer>& pgm_layers,
                                                   const std::vector<Layer>& pvw_layers, float blend,
                                                   float duration_secs, BusTransitionStyle bus_style);


}  // namespace metal_engine
