#pragma once
// Steps of the frame render pass that live in their own files.
#include <string_view>

#include "common/result.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

class MetalEngine;

// Mixes the programme and preview compositions while a transition runs and
// returns the frame's output texture.
common::Result<gpu::TexturePtr> draw_transition_mix(MetalEngine& engine);

std::uint32_t shape_kind_code(std::string_view kind);

}  // namespace metal_engine
