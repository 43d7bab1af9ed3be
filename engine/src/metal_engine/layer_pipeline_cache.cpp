#include "metal_engine/layer_pipeline_cache.hpp"

#include "metal_engine/colour_glsl.hpp"
#include "metal_engine/layer_shader.hpp"
#include "metal_engine/procedural_glsl.hpp"

namespace metal_engine {

common::Result<const platform::gpu::Pipeline*> LayerPipelineCache::pipeline(const LayerShaderKey& key) {
    if (auto found = pipelines_.find(key); found != pipelines_.end()) return &found->second;
    if (auto failed = failures_.find(key); failed != failures_.end()) return common::fail(failed->second);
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
        const char* step = created.error().stage == platform::gpu::ProgramError::Stage::link
                               ? "Failed to create pipeline: "
                               : "Failed to compile shader: ";
        const std::string& error = failures_.emplace(key, step + created.error().message).first->second;
        return common::fail(error);
    }
    return &pipelines_.emplace(key, std::move(*created)).first->second;
}

}  // namespace metal_engine
