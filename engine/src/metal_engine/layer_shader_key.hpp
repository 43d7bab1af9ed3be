#pragma once
// Which stages of the layer shader one layer needs. On a software GPU every
// instruction of a fragment program runs for every pixel whatever the
// uniforms say, so each layer draws with a program holding only the stages
// it can use; layers with the same needs share one compiled program.
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "metal_engine/compositor_layer.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

enum class LayerShaderSource : std::uint8_t { texture, biplanar, solid, generator, shape };

struct LayerShaderKey {
    LayerShaderSource source = LayerShaderSource::solid;
    bool geometry = false;      // flip, crop, slide, mirror
    bool blur = false;
    bool hsb = false;
    bool keys = false;          // black key, chroma key
    bool strobe = false;
    bool border = false;        // border and shadow
    bool colour_stage = false;  // transfer, primaries and tone mapping
    // The blend the shader computes: 0 none (or normal), 1..7 the modes that
    // read the composition, 8 the cut-and-fill mask.
    std::uint8_t blend_code = 0;
    // The target's blending puts the layer over the composition (normal, add,
    // screen, cut and fill), so the shader never reads the composition.
    bool target_blends = true;

    // True when no effect stage is compiled in and the target blends: the
    // plain program of its source.
    bool is_plain() const;
    auto operator<=>(const LayerShaderKey&) const = default;
};

// A stage is left out only when its uniforms make it a no-op for this layer;
// `output_hdr` is the composition's 16-bit float format, where every layer
// passes through the colour stage and blending never clamps.
LayerShaderKey layer_shader_key(const CompositorLayer& layer, bool output_hdr);

// How the target blends a layer drawn with `target_blends`.
platform::gpu::BlendFunction layer_target_blend(BlendMode mode);

// One #define per stage, to follow the compositor's switches.
std::string layer_shader_defines(const LayerShaderKey& key);

// The programs of the most common layers (plain texture, video, solid colour
// with normal blending), compiled when a compositor is made.
std::vector<LayerShaderKey> common_layer_shader_keys(bool output_hdr);

}  // namespace metal_engine
