#pragma once
// One composition: draws an ordered list of compositor layers (element 0 at
// the bottom) into its texture with the layer shader, each layer reading the
// composition so far.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "common/result.hpp"
#include "metal_engine/compositor_layer.hpp"
#include "metal_engine/metal_device.hpp"

namespace metal_engine {

struct StrobePhaseState {
    float phase = 0.0f;
    float last_time_sec = 0.0f;
    float speed_hz = 0.0f;
};

// The uniform block of one layer draw: 35 four-float members, 560 bytes,
// laid out identically in the shader's std140 block.
struct LayerUniforms {
    std::array<std::array<float, 4>, 35> members{};
};
static_assert(sizeof(LayerUniforms) == 560);

// Fills the block for one layer (phase: its strobe phase this frame).
LayerUniforms fill_layer_uniforms(const CompositorLayer& layer, std::uint32_t width, std::uint32_t height,
                                  float strobe_phase);

class MetalCompositor {
public:
    // Fails with "Failed to compile shader: …" or "Failed to create pipeline: …".
    static common::Result<std::unique_ptr<MetalCompositor>> create(std::shared_ptr<MetalDevice> device,
                                                                   std::uint32_t width, std::uint32_t height);

    common::Result<gpu::TexturePtr> composite(std::span<const CompositorLayer> layers);
    const gpu::TexturePtr& composite_texture() const { return composition_texture_; }
    // Recreates both textures at the new size; the pipeline is kept.
    common::Result<void> resize(std::uint32_t width, std::uint32_t height);

    float strobe_phase_for_layer(std::uint64_t key, float speed_hz, float now_sec);
    static float strobe_effect_time_sec();

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::size_t strobe_phase_count() const { return strobe_phases_.size(); }

private:
    MetalCompositor(std::shared_ptr<MetalDevice> device, gpu::Pipeline pipeline)
        : device_(std::move(device)), pipeline_(std::move(pipeline)) {}
    std::shared_ptr<MetalDevice> device_;
    gpu::Pipeline pipeline_;
    gpu::TexturePtr composition_texture_;
    gpu::TexturePtr scratch_texture_;
    std::unordered_map<std::uint64_t, StrobePhaseState> strobe_phases_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace metal_engine
