#pragma once
// GLSL 450 sources of the layer shader; the uniform block text is shared by
// both stages and put in front of each.
namespace metal_engine {
extern const char* const kLayerUniformBlock;
extern const char* const kLayerVertexSource;
extern const char* const kLayerFragmentSource;
}  // namespace metal_engine
