#include "metal_engine/layer_pipeline_cache.hpp"

#include "metal_engine/colour_glsl.hpp"
#include "metal_engine/layer_shader.hpp"
#include "metal_engine/procedural_glsl.hpp"

namespace metal_engine {

common::Result<const platform::gpu::Pipeline*> LayerPipelineCache::pipeline(const LayerShaderKey& key) {
    if (auto found = pipelines_.find(key); found != pipelines_.end()) return &found->second;
    const std::string defines = switches_ + layer_shader_defines(key);
    std::string vertex = kLayerUniformBlock;
    vertex.append(kLayerVertexSource);
    std::string fragment = kLayerUniformBlock;
    // Colour and generator functions come before the layer body so that it can call them.
    fragment.append(kColourGlsl);
    fragment.append(kProceduralGlsl);
    fragment.append(kLayerFragmentSource);
    auto created = platform::gpu::Pipeline::create(defines, vertex, fragment);
    if (!created) {
        if (created.error().stage == platform::gpu::ProgramError::Stage::link) {
            return common::fail("Failed to create pipeline: " + created.error().message);
        }
        return common::fail("Failed to compile shader: " + created.error().message);
    }
    return &pipelines_.emplace(key, std::move(*created)).first->second;
}

}  // namespace metal_engine
