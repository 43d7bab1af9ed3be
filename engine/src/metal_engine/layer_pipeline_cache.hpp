#pragma once
// The compiled layer programs of one compositor, one per LayerShaderKey,
// compiled on first use and kept for the compositor's lifetime.
#include <map>
#include <string>

#include "common/result.hpp"
#include "metal_engine/layer_shader_key.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

class LayerPipelineCache {
public:
    // `switches`: the compositor's colour #defines, in front of every variant's.
    explicit LayerPipelineCache(std::string switches) : switches_(std::move(switches)) {}

    // Fails with "Failed to compile shader: …" or "Failed to create pipeline: …".
    // A failure is kept too: the same text would fail again, and compiling
    // it on every frame would cost the frame loop each time.
    common::Result<const platform::gpu::Pipeline*> pipeline(const LayerShaderKey& key);
    std::size_t size() const { return pipelines_.size(); }

private:
    std::string switches_;
    std::map<LayerShaderKey, platform::gpu::Pipeline> pipelines_;
    std::map<LayerShaderKey, std::string> failures_;
};

}  // namespace metal_engine
