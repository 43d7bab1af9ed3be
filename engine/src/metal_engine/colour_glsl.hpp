#pragma once
// GLSL functions of the layer shader's colour stage: linearising a source's
// transfer, converting primaries, tone mapping HDR sources for an SDR
// composition, bi-planar YUV conversion, and the stage itself
// (apply_colour_stage). Compiled in front of the layer shader's body; reads
// the switches OUTPUT_HDR, EXPAND_VIDEO_RANGE and SDR_ENGINE_HDR_TONEMAP_*.
namespace metal_engine {
extern const char* const kColourGlsl;
}  // namespace metal_engine
