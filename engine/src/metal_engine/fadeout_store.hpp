#pragma once
// Layers that left the programme and keep fading out, and the frozen
// textures of display-link layers among them (their stream may stop with
// the layer).
#include <string>
#include <variant>

#include "metal_engine/layer.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

struct OrvaneNv12Textures {
    platform::gpu::TexturePtr y;
    platform::gpu::TexturePtr cbcr;
};

struct FadeoutEntry {
    Layer layer;
    std::string timeline_key;
};

namespace fadeout_snapshot {
struct Rgb {
    platform::gpu::TexturePtr texture;
};
struct Nv12 {
    platform::gpu::TexturePtr luma;
    platform::gpu::TexturePtr chroma;
};
}  // namespace fadeout_snapshot
using FadeoutOrvaneTextureSnapshot = std::variant<fadeout_snapshot::Rgb, fadeout_snapshot::Nv12>;

}  // namespace metal_engine
