#pragma once
// GLSL generators of procedural layer sources (gen_checkerboard, gen_gradient,
// gen_noise, gen_testpattern, gen_stroboscope, gen_shape) and the mask source
// sampler of cut-and-fill layers (sample_cut_fill_mask_source). Coordinates
// are the layer's (u, v) in 0..1 with v growing downwards.
namespace metal_engine {
extern const char* const kProceduralGlsl;
}  // namespace metal_engine
