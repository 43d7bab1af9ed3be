#pragma once
// Draws the atlas: every tile's picture scaled (linear) into its rectangle
// of one 8-bit BGRA texture over opaque black, so empty cells and the bars
// around fitted pictures stay black.
#include <cstdint>
#include <memory>
#include <span>

#include "common/result.hpp"
#include "screen_assembly/atlas_layout.hpp"

namespace metal_engine {
class MetalEngine;
}

namespace screen_assembly {

class AsyncBlitLanes;

class AtlasComposer {
public:
    // The texture stays the composer's and is redrawn by the next call; it
    // is made anew only when the size changes. Without waiting, the draw is
    // tracked in the atlas copy lane (and waited for when the lane is full).
    common::Result<std::shared_ptr<platform::gpu::Texture>> compose(metal_engine::MetalEngine& renderer, AsyncBlitLanes& lanes, std::uint32_t width,
                                                          std::uint32_t height,
                                                          std::span<const AtlasRenderTile> tiles,
                                                          bool wait_for_completion);

private:
    std::shared_ptr<platform::gpu::Texture> target_;
};

}  // namespace screen_assembly
