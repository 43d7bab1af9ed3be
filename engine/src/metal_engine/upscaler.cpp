#include "metal_engine/upscaler.hpp"

#include <algorithm>

#include "common/logging.hpp"

namespace metal_engine {

LayerUpscaler::LayerUpscaler() {
    common::log_info("[LayerUpscaler] Initializing layer upscaler...");
    spatial_available_ = check_spatial_availability();
    common::log_info(std::string("[LayerUpscaler] Spatial check complete: ") + (spatial_available_ ? "true" : "false"));
    common::log_warn("[LayerUpscaler] MetalFX not available on this device");
    common::log_info("[LayerUpscaler] Initialization complete");
}

std::optional<platform::gpu::TexturePtr> LayerUpscaler::get_upscaled(const std::string& key) const {
    if (auto it = cache_.find(key); it != cache_.end()) return it->second.output;
    return std::nullopt;
}

void LayerUpscaler::cleanup_unused(const std::vector<std::string>& keep) {
    std::erase_if(cache_, [&](const auto& entry) { return std::find(keep.begin(), keep.end(), entry.first) == keep.end(); });
}

float MetalFXUpscaler::halton(std::uint32_t index, std::uint32_t base) {
    float result = 0.0f;
    float f = 1.0f;
    while (index > 0 && base > 1) {
        f /= static_cast<float>(base);
        result += f * static_cast<float>(index % base);
        index /= base;
    }
    return result;
}

}  // namespace metal_engine
