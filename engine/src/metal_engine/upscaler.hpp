#pragma once
// Per-layer upscale cache and the composition scaler. No hardware scaler
// exists on this platform, so both report it
// unavailable and nothing fills the cache: every layer is drawn at its
// source resolution, and the render pass only looks up and prunes.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/gpu.hpp"

namespace metal_engine {

struct UpscaledLayerTexture {
    platform::gpu::TexturePtr output;
    platform::gpu::TexturePtr source;
};

class LayerUpscaler {
public:
    LayerUpscaler();
    static bool check_spatial_availability() { return false; }
    std::optional<platform::gpu::TexturePtr> get_upscaled(const std::string& key) const;
    void remove_from_cache(const std::string& key) { cache_.erase(key); }
    void cleanup_unused(const std::vector<std::string>& keep);
    std::size_t size() const { return cache_.size(); }

private:
    std::map<std::string, UpscaledLayerTexture> cache_;
    bool spatial_available_ = false;
};

struct MetalFXUpscaler {
    static bool is_available() { return false; }
    static float halton(std::uint32_t index, std::uint32_t base);
};

}  // namespace metal_engine
