#pragma once
// Internal to metal_engine: turns a decoded picture's own Y'CbCr planes into
// a BGRA8 texture on the GPU, with the pixels the decoders' CPU conversion
// gives (same matrix, video range, chroma interpolated between the centred
// chroma samples, clamped and rounded to 8 bits). Layers then draw the
// result exactly as they draw a BGRA8 frame.
#include <array>

#include "common/result.hpp"
#include "platform/av/picture.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

class PlanarYuvConverter {
public:
    static common::Result<PlanarYuvConverter> create();

    // Uploads the planes into textures kept from the last picture of the same
    // shape and draws `target` (BGRA8, the picture's size) from them.
    common::Result<void> convert(platform::gpu::Device& device, const platform::av::Picture& picture,
                                 platform::gpu::Texture& target);

private:
    explicit PlanarYuvConverter(platform::gpu::Pipeline pipeline) : pipeline_(std::move(pipeline)) {}
    platform::gpu::Pipeline pipeline_;
    std::array<platform::gpu::TexturePtr, 3> planes_;
};

}  // namespace metal_engine
